// The seam between the framework's portable core and what shows windows and
// takes the user's input: the host installs a backend before it opens a
// window; with none, modal windows end at once as cancelled.
#pragma once

class Window;

class Backend {
 public:
  virtual ~Backend();
  // Runs until `window`, the top of the modal stack, is ended.
  virtual void RunModalLoop(Window& window) = 0;
};

// Null removes the backend. The caller keeps ownership.
void InstallBackend(Backend* backend);
Backend* InstalledBackend();
