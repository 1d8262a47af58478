// The failures a console's transcript reports, for the tests of the scenario
// driver.
#pragma once

#include <sstream>
#include <string>
#include <vector>

// Every line that names a console line, in order.
inline std::vector<std::string> ConsoleFailures(const std::string& transcript) {
  std::vector<std::string> failures;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("console:")) failures.push_back(line);
  return failures;
}
