// SPDX-License-Identifier: MIT
// The reply assembler: collects received bytes into reply frames. A frame
// starts with '$' and ends at the first CR LF; nothing else about it is
// checked here.
#include "dialog/DeviceProtocol.h"
#include "protocol/Frame.h"

void DeviceProtocol::OnDeviceByte(int value) {
  // A run that filled the buffer without a CR LF is dropped; its bytes stay
  // in the cells until overwritten.
  if (replyCount == REPLY_BUFFER_SIZE) replyCount = 0;
  // A first byte that is not '$' gives way to the next one.
  if (replyCount == 1 && replyBuffer[0] != protocol::FRAME_START) replyCount = 0;

  replyBuffer[replyCount++] = value & 0xFF;
  if (!ReplyComplete()) return;

  // Take the frame out and empty the buffer before dispatching: dispatching
  // may open a message box, whose event loop keeps delivering bytes, and
  // those must start frames of their own rather than pile up behind this one.
  const ReplyCells reply = replyBuffer;
  std::fill_n(replyBuffer.begin(), replyCount, 0);
  replyCount = 0;
  Dispatch(reply);
}

bool DeviceProtocol::ReplyComplete() const {
  return replyCount >= 4 && replyBuffer[0] == protocol::FRAME_START && replyBuffer[replyCount - 2] == protocol::FRAME_CR &&
         replyBuffer[replyCount - 1] == protocol::FRAME_LF;
}
