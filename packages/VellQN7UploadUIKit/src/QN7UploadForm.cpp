/*
 * Stacks the account, folder, add-files, queue and advanced sections into one page, all working on
 * the same station.
 */
#include "QN7UploadForm.h"

#include "QN7UploadAccountSection.h"
#include "QN7UploadAddFilesSection.h"
#include "QN7UploadAdvancedSection.h"
#include "QN7UploadFoldersSection.h"
#include "QN7UploadQueueSection.h"

#include <QVBoxLayout>

QN7UploadForm::QN7UploadForm(QN7UploadStation *station, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    QN7UploadQueueSection::Options queue;
    queue.showsTitle = true;
    // The list's order is the order on the page. The sections are made without a parent; adding
    // them to the column gives them to this form.
    m_sections = {new QN7UploadAccountSection(station, true), new QN7UploadFoldersSection(station),
                  new QN7UploadAddFilesSection(station), new QN7UploadQueueSection(station, queue),
                  new QN7UploadAdvancedSection(station)};
    for (QWidget *section : m_sections)
        column->addWidget(section);
    // Spare height gathers below the last section.
    column->addStretch(1);
}
