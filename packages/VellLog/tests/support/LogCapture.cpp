/*
 * Installs a recording sink for one scope; captures do not nest.
 */
#include "LogCapture.h"

#include "Log.h"

LogCapture::LogCapture() : m_sink(RecordingLogSink::install()) {}

LogCapture::~LogCapture()
{
    Log::shared().setSinks({});
}
