#include "framework/backends/headless/headless_backend.h"

InputDriver::~InputDriver() = default;

void HeadlessBackend::RunModalLoop(Window& window) { driver_.RunUntilEnded(window); }
