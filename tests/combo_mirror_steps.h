// Changes to a sorted combo's entries, played one after the other on the
// core's combo while a front-end shows it, with the calls the front-end's
// native list should get for each: "insert I" (one entry at I), "erase I",
// "clear". The front-end tests record what their native list gets in those
// words and check that the list then holds the core's entries, in order,
// and its selection.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/window.h"

namespace combo_mirror_steps {

struct Step {
  const char* name;
  std::function<void(Window& combo)> act;
  std::vector<std::string> nativeCalls;
};

// Cleared and filled with "n000" to "n099", the even ones first: those go
// each at the end, then each odd one between two even ones.
inline Step Refill() {
  Step step{"refilled, one clear and one insert an entry",
            [](Window& combo) {
              combo.ClearEntries();
              for (int parity : {0, 1})
                for (int number = parity; number < 100; number += 2) {
                  const std::string text = (number < 10 ? "n00" : "n0") + std::to_string(number);
                  combo.AddEntry(text);
                }
              combo.SetSelection(50);
            },
            {"clear"}};
  for (int index = 0; index < 50; ++index) step.nativeCalls.push_back("insert " + std::to_string(index));
  for (int index = 1; index < 100; index += 2) step.nativeCalls.push_back("insert " + std::to_string(index));
  return step;
}

inline std::vector<Step> Steps() {
  return {
      {"a first entry, none selected", [](Window& c) { c.AddEntry("m"); }, {"insert 0"}},
      {"one at the start", [](Window& c) { c.AddEntry("c"); }, {"insert 0"}},
      {"one at the end", [](Window& c) { c.AddEntry("x"); }, {"insert 2"}},
      {"one in the middle, letter case ignored", [](Window& c) { c.AddEntry("P"); }, {"insert 2"}},
      {"an entry selected", [](Window& c) { c.SetSelection(1); }, {}},
      {"one before the selection", [](Window& c) { c.AddEntry("a"); }, {"insert 0"}},
      {"one after the selection", [](Window& c) { c.AddEntry("z"); }, {"insert 5"}},
      {"the first erased, before the selection", [](Window& c) { c.EraseEntry(0); }, {"erase 0"}},
      {"the last erased", [](Window& c) { c.EraseEntry(4); }, {"erase 4"}},
      {"the selected one erased", [](Window& c) { c.EraseEntry(1); }, {"erase 1"}},
      Refill(),
      {"cleared with an entry selected", [](Window& c) { c.ClearEntries(); }, {"clear"}},
  };
}

}  // namespace combo_mirror_steps
