#pragma once

#include "NetworkPathSource.h"

// A path source whose path the test sets.
class FakePathSource : public NetworkPathSource {
    Q_OBJECT
public:
    using NetworkPathSource::NetworkPathSource;

    NetworkPath currentPath() const override { return m_path; }

    void setPath(const NetworkPath &path)
    {
        m_path = path;
        Q_EMIT pathChanged(path);
    }

private:
    NetworkPath m_path;
};
