/*
 * Holds one mutex around each reply's text, newline and flush.
 */
#include "base/console.h"

#include <iostream>

std::mutex console_lock;

void write_reply(std::string_view text) {
  std::lock_guard<std::mutex> guard(console_lock);
  std::cout << text << std::endl;
}
