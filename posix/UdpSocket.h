// SPDX-License-Identifier: MIT
#pragma once
// UDP socket helpers on plain POSIX, shared by the dialog's transport and the
// companion tools, so that every socket of the house asks for its receive
// buffer the same way.

namespace posix {

// What an ordinary user's socket gets on a stock kernel: twice
// net.core.rmem_max (212,992), room for about 500 queued search replies.
constexpr int STOCK_USER_RECEIVE_BUFFER = 425984;

// Asks for a receive buffer of `bytes` and gives the size the kernel granted
// (which counts its own bookkeeping, so it reads back about twice the request
// when granted in full). An ordinary process gets at most the system's
// net.core.rmem_max; a process allowed to administer the network (root, or
// CAP_NET_ADMIN) goes beyond it, which is tried when the plain request fell
// short.
int RequestReceiveBuffer(int socket, int bytes);

// Tests and benchmarks: from now on every request in this process is served
// as an ordinary user's on a stock kernel would be, never forced and granted
// at most `grantedBytes` (STOCK_USER_RECEIVE_BUFFER for the stock limit);
// 0 lifts the cap. A process-wide hook rather than an environment variable:
// the programs read no environment of their own, and the code that sets it
// runs in the same process as the sockets it caps.
void CapReceiveBufferForTesting(int grantedBytes);

}  // namespace posix
