#pragma once

// neutral: the file name carries no orientation word.
enum class VellTemplateOrientation { landscape, portrait, neutral };
