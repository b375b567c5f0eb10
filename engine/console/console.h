// The console: the engine's log and command line.
//
// `TConsole` keeps every log line since start-up (each stored with three
// leading blanks by `Print`), mirrors them to the console window and the
// terminal, and executes typed lines. One global instance, `Console`,
// created by the start-up sequence before the OpenGL window exists and freed
// by the shut-down.
#pragma once

#include <memory>
#include <string>
#include <vector>


namespace vx {

class TConsole {
 public:
  TConsole(int width, int height, bool createFont);
  ~TConsole();
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  void Print(const std::string& text);
  void PrintBlock(const std::string& text);
  void PrintOnce(const std::string& text);
  void ExecuteLine(const std::string& text);
  bool Execute(const std::string& text);
  void SaveLog(const std::string& fileName) const;
  void Clear();

  const std::vector<std::string>& Log() const { return log_; }
  const std::vector<std::string>& Arguments() const { return arguments_; }
  std::string GetArgs() const;

  int rows = 0;
  int scroll = 0;
  bool open = false;

 private:
  void ClampScroll();
  void Mirror(const std::string& line) const;

  std::vector<std::string> log_;
  std::vector<std::string> history_;
  std::vector<std::string> arguments_;
};

extern std::unique_ptr<TConsole> Console;

}  // namespace vx
