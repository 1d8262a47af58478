// One or more decimal digits in a death test's expected message. GoogleTest
// matches POSIX extended expressions on POSIX and simple ones of its own,
// without brackets, on Windows.
#pragma once

#ifdef _WIN32
#define DIGITS_PATTERN "\\d+"
#else
#define DIGITS_PATTERN "[0-9]+"
#endif
