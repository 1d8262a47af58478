#include "framework/front_end_session.h"

#include <thread>

FrontEndSession::~FrontEndSession() = default;

void FrontEndSession::Play(InputDriver&, const std::function<void()>& play) {
  std::thread driver([&] {
    play();
    Quit();
  });
  RunEvents();
  driver.join();
}
