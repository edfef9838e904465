#pragma once

#include <QString>

#include <optional>

// A condition the log has been told about: its line is written when it begins and again when
// its text changes, never while it stays the same, and (where the caller says so) once when it
// ends. A condition without text of its own (a folder that is gone) is noted with an empty text.
class QN7LoggedCondition {
public:
    enum class Change {
        none,    // as it was: nothing to say
        began,   // there was none
        changed, // there was one, with another text
        ended,   // there was one, and now there is none
    };

    // Takes the condition as it is now and says how it differs from the one noted last.
    Change note(const std::optional<QString> &now);
    Change note(bool holds) { return note(holds ? std::optional<QString>(QString()) : std::nullopt); }

    const std::optional<QString> &current() const { return m_current; }

private:
    std::optional<QString> m_current;
};
