#include <fcntl.h>
#include <histedit.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "automation/line_editor.h"
#include "platform/wipe.h"

// Each line is edited in a child process of its own, which writes it to the
// pipe and ends: the editor's buffers (the line, the screen it redraws, its
// conversions) go with the child, so that a password typed on a line leaves
// no copy behind in the console, which reads the pipe into wiped buffers.

namespace {

constexpr int kLineSent = 0;
constexpr int kInputEnded = 1;
constexpr std::size_t kKeptLines = 500;

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

const char* promptText = "";

char* Prompt(EditLine*) { return const_cast<char*>(promptText); }

[[noreturn]] void EditInChild(pid_t console, int terminal, int lines, const std::string& prompt,
                              const std::vector<std::string>& kept) {
  // Ended with the console, as the editor gives the terminal its modes back.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != console) _exit(kInputEnded);
  // The editor counts characters by the locale; the console's lines are UTF-8.
  if (std::setlocale(LC_CTYPE, "") == nullptr || MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
  // The editor would discard what is typed ahead as it ends; the modes it
  // found come back without that.
  termios modes;
  const bool modesKept = tcgetattr(terminal, &modes) == 0;
  FILE* in = fdopen(dup(terminal), "r");
  FILE* out = fdopen(dup(terminal), "w");
  EditLine* editor = in != nullptr && out != nullptr ? el_init("keskade-control", in, out, stderr) : nullptr;
  if (editor == nullptr) _exit(kInputEnded);
  History* recalled = history_init();
  HistEvent event;
  history(recalled, &event, H_SETSIZE, static_cast<int>(kKeptLines));
  for (const std::string& line : kept) history(recalled, &event, H_ENTER, line.c_str());
  promptText = prompt.c_str();
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_SIGNAL, 1);
  el_set(editor, EL_HIST, history, recalled);
  el_set(editor, EL_PROMPT, Prompt);
  int count = 0;
  const char* line = el_gets(editor, &count);
  bool sent = line != nullptr && count > 0 && WriteAll(lines, line, static_cast<std::size_t>(count));
  // A line ended by the end of the input, not by Enter, still ends here.
  if (sent && line[count - 1] != '\n') sent = WriteAll(lines, "\n", 1);
  if (modesKept) tcsetattr(terminal, TCSADRAIN, &modes);
  _exit(sent ? kLineSent : kInputEnded);
}

}  // namespace

LineEditor::LineEditor(int terminal) : terminal_(terminal) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  linesRead_ = ends[0];
  linesWritten_ = ends[1];
}

LineEditor::~LineEditor() {
  EndLines();
  if (linesRead_ >= 0) close(linesRead_);
}

// Without a pipe the terminal itself is read, unedited.
int LineEditor::Lines() const { return linesRead_ >= 0 ? linesRead_ : terminal_; }

void LineEditor::EditLine(std::ostream& console, const std::string& prompt) {
  console.flush();
  std::fflush(stdout);
  if (linesWritten_ < 0) {
    if (linesRead_ < 0) console << prompt << std::flush;
    return;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) EditInChild(parent, terminal_, linesWritten_, prompt, kept_);
  if (child < 0) {
    console << prompt << std::flush;
    PassLine();
    return;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kLineSent) EndLines();
}

// The terminal gives one line to each read while it edits lines itself.
void LineEditor::PassLine() {
  if (linesWritten_ < 0) return;
  char bytes[4096];
  ssize_t got;
  do {
    got = read(terminal_, bytes, sizeof bytes);
  } while (got < 0 && errno == EINTR);
  const bool passed = got > 0 && WriteAll(linesWritten_, bytes, static_cast<std::size_t>(got)) &&
                      (bytes[got - 1] == '\n' || WriteAll(linesWritten_, "\n", 1));
  platform::Wipe(bytes, sizeof bytes);
  if (!passed) EndLines();
}

void LineEditor::Remember(std::string_view line) {
  if (line.empty()) return;
  if (kept_.size() == kKeptLines) kept_.erase(kept_.begin());
  kept_.emplace_back(line);
}

void LineEditor::EndLines() {
  if (linesWritten_ < 0) return;
  close(linesWritten_);
  linesWritten_ = -1;
}
