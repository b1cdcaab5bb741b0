#include "dos/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "dos/screen.h"
#include "terminal.h"

namespace dos {

namespace {

std::string ShellProgram() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "/bin/sh";
}

}  // namespace

int RunCommandInterpreter() {
    // The shell needs a terminal that is not the caller's: the one the
    // local screen is drawn on.
    const int tty = term::ScreenFd();
    if (tty < 0 || !isatty(tty)) return 21;
    const std::string program = ShellProgram();

    ShutdownScreen();
    const pid_t pid = fork();
    if (pid < 0) {
        RedrawScreen();
        return 8;
    }
    if (pid == 0) {
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the shell runs, Ctrl-C belongs to it, not to the door.
    struct sigaction ignore {}, oldInt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    RedrawScreen();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return 2;
    return 0;
}

}  // namespace dos
