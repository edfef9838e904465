#pragma once

#include "LogLevel.h"

#include <QWidget>

class LogConsoleModel;
class MemoryLogSink;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// A live console over one memory sink: level and category pickers, a filter field, auto-scroll,
// "Copy All", "Clear" and (with a file behind it) "Reveal", the rows and a count line. Picking a
// level also sets the facade's minimum level, so what is shown and what the program logs move
// together.
class LogConsoleView : public QWidget {
    Q_OBJECT
public:
    // filePath: the log file behind the console, or empty.
    explicit LogConsoleView(MemoryLogSink *sink, const QString &filePath = QString(), QWidget *parent = nullptr);
    ~LogConsoleView() override;

    LogConsoleModel *model() const { return m_model; }
    LogLevel minLevel() const;
    QString category() const;
    QString search() const;
    bool autoscroll() const;
    QString countText() const;

    void copyAll();
    void clear();
    void reveal();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyFilter();
    void refreshCategories();
    void refreshCount();
    void scrollToEnd();

    MemoryLogSink *m_sink;
    QString m_filePath;
    LogConsoleModel *m_model;
    QString m_category;
    QComboBox *m_level = nullptr;
    QComboBox *m_categories = nullptr;
    QLineEdit *m_search = nullptr;
    QCheckBox *m_autoscroll = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_count = nullptr;
    bool m_shownOnce = false;
};
