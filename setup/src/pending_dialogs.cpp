// Stand-ins for the node list and route editors and the connection netmail
// until they are written: a window that says so.
#include "dialogs.h"
#include "widgets.h"
#include "zav/console.h"
#include "zav/io/windows.h"

namespace zav::setup {

namespace {

void NotAvailable(const std::string& title) {
    io::OpenWindow(10, 9, 70, 15, title, 14, 9);
    SetColours(7, 0);
    ClearWindow();
    SayLine();
    SayLine(" This part of the setup is not available yet.");
    SayLine();
    Say("   [Press Any Key]");
    CursorOff();
    WaitAnyKey();
    CursorOn();
    io::CloseWindow();
}

}  // namespace

void NodeListDialog() { NotAvailable(" NODES.CTL "); }
void RouteDialog() { NotAvailable(" ROUTE.CFG "); }

void SendConnectionNetmail(const std::string&, const std::string&, char) {
    SayLine(" Sending the connection netmail is not available yet.");
}

}  // namespace zav::setup
