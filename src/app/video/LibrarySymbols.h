// LibrarySymbols: fills a table of function pointers from a library opened with dlopen. Each pointer gets
// the address of its symbol, typed as the pointer it is stored in; the table is usable only when every
// symbol was found (`complete`), and `missing` names the first that was not.
#pragma once

#include <string>

#include <dlfcn.h>

namespace video {

class LibrarySymbols {
  public:
    explicit LibrarySymbols(void* handle) : handle_(handle) {}

    template <class Function> void operator()(Function*& function, const std::string& symbol) {
        function = reinterpret_cast<Function*>(dlsym(handle_, symbol.c_str()));
        if (function == nullptr && missing_.empty()) missing_ = symbol;
    }

    bool complete() const { return missing_.empty(); }
    const std::string& missing() const { return missing_; }

  private:
    void* handle_;
    std::string missing_;
};

} // namespace video
