// A program in a real terminal: tmux on a server of its own, keys typed with
// send-keys, the screen read back with capture-pane.
#pragma once
#include <chrono>
#include <string>

namespace testsupport {

class TmuxSession {
public:
    // Whether tmux is installed (tests skip with a message when it is not).
    static bool Available();

    // One server per session: a server just killed may still hold its
    // socket, so every test takes a name of its own.
    explicit TmuxSession(const std::string& name);
    ~TmuxSession();  // kills the server and what runs in it
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Runs the shell command in a detached pane of the size given, in a
    // UTF-8 locale with TERM=screen. The pane stays open a while after the
    // command ends, so that what it left can still be read.
    void Start(const std::string& shellCommand, int cols = 90, int rows = 30);
    // Keys by their tmux names ("Enter", "BSpace", "C-x"), or literal text.
    void SendKeys(const std::string& keyNames);
    void Type(const std::string& text);
    // Bytes as the terminal sends them (a mouse report, for one).
    void SendBytes(const std::string& bytes);
    // The pane as text (with the colour escapes when asked).
    std::string Capture(bool escapes = false);
    // The pane read again and again until it holds 'want' or the patience
    // (ten seconds unless given) has passed.
    std::string CaptureUntil(const std::string& want, bool escapes = false,
                             std::chrono::milliseconds patience = std::chrono::seconds(10));
    // What tmux says of the pane in a format ("#{pane_pid}"), with its line end.
    std::string Display(const std::string& format);

    // The text quoted for the shell.
    static std::string Quote(const std::string& s);

private:
    std::string Tmux(const std::string& args);
    std::string socket_;
};

}  // namespace testsupport
