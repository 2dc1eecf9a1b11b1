#pragma once
// Who may open raw ICMP sockets in an installed Kelvano.
//
// The package gives both programs the file capability cap_net_raw+ep, as
// ping is given it, so that every user gets the raw ICMP socket the ping
// column works best with. Kept in the effective set for the life of the
// process, that capability would belong to whatever code the process ends
// up running: Qt loads plugins from folders named in the environment
// (QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH, ...), and any such plugin
// could open packet sockets and read all traffic of the machine, or simply
// capset the capability back into its effective set if we only lowered it.
// The program would hand every local user a sniffer.
//
// So the capability is used only for what it is for. The very first thing
// main() does is ConfineRawSocketCapability(): a small broker process is
// forked off before any library has had a chance to run code of its own.
// The broker keeps CAP_NET_RAW and nothing else, and does one thing: open a
// raw socket for protocol ICMP and pass it back over a socket pair. The
// program itself then clears all its capabilities, permitted ones included,
// so no code loaded later can raise CAP_NET_RAW again; the most it can get
// is what the program gets, raw ICMP sockets from the broker. The broker
// ends with the program.
//
// Root, and a process started without the capability (a build folder, a
// test), skip all this: nothing is forked, and raw sockets are opened
// directly as before.

// Call as the first statement of main(), before anything that may load
// code. Forks the broker and drops every capability when the process is not
// root and holds CAP_NET_RAW in its permitted set; otherwise does nothing.
// Never fails: without a broker the program simply has no raw socket and
// falls back to the ICMP datagram socket.
void ConfineRawSocketCapability();

// socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, protocol), and when the process
// itself may not (EPERM, EACCES) and protocol is IPPROTO_ICMP, the same
// socket from the broker. Safe to call from several threads. Returns the
// descriptor (close-on-exec), or -1 with errno set; a broker that has gone
// away counts as "no raw socket" (the errno of the refused socket() call),
// never as a wait.
int OpenRawSocket(int protocol);

// The broker's process id; 0 when there is none (never started, or gone).
int RawSocketBrokerPid();
