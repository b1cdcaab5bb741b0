// The dialogs that the main menu starts. Each opens its own window, talks to
// the sysop through the widgets and the output sink, and closes its window
// before it returns. A dialog left early changes nothing on disk.
#pragma once
#include <string>

namespace zav::setup {

void InstallDialog();    // ZAV.CFG
void ResetDialog();      // a new game
void NodeListDialog();   // NODES.CTL
void RouteDialog();      // ROUTE.CFG
void MultiNodeDialog();  // MNODE.CTL
void DropFileDialog();   // DORINFOx.DEF or DOOR.SYS (BBSNAME.DAT)

// The first netmail to a newly linked BBS, attaching this BBS's .REP file.
void SendConnectionNetmail(const std::string& attachPath, const std::string& address, char mailFlag);

}  // namespace zav::setup
