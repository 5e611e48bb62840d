// What a thread keeps for itself between calls (the last text it parsed and the like),
// usable for the whole life of the thread, its exit handlers included.
//
// A thread_local object with a destructor is destroyed before the process's exit
// handlers run, and those may still call in (a test fixture dropping its database
// at exit parses a connection string). So the value lives on the heap behind a
// pointer that has no destructor of its own; a holder frees it when the thread ends
// and leaves the memo gone, and a call after that gets nullptr and does without.
// Thread safety: each thread sees only its own value.
#pragma once

namespace rt {

template <class T>
T* ThreadMemo() {
  struct Holder {
    T** value;
    bool* gone;
    ~Holder() {
      delete *value;
      *value = nullptr;
      *gone = true;
    }
  };
  thread_local T* value = nullptr;
  thread_local bool gone = false;
  if (value == nullptr && !gone) {
    thread_local Holder holder{&value, &gone};
    value = new T();
  }
  return value;
}

}  // namespace rt
