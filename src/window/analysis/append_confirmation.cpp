/*
 * Keeps the confirmation field's text, seeded from the proposed value with %G, and parses it back
 * into a finite number on request.
 */
#include "window/analysis/append_confirmation.h"

#include <cmath>
#include <cstdlib>

#include "spectrum/formatted.h"

CAppend::CAppend(double proposed) : text_(formatted("%G", proposed)), value_(proposed) {}

bool CAppend::read() {
    char* end = nullptr;
    const double v = std::strtod(text_.c_str(), &end);
    if (end == text_.c_str() || !std::isfinite(v)) {
        return false;
    }
    // Trailing spaces or tabs are allowed; any other character after the number rejects the text.
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    if (*end != '\0') {
        return false;
    }
    value_ = v;
    return true;
}
