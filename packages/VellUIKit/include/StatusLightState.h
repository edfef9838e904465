#pragma once

#include <QString>

// The four things a status light can say, in this order.
enum class StatusLightState { ready, busy, problem, attention };

// "ready", "busy", "problem", "attention".
QString toString(StatusLightState state);
