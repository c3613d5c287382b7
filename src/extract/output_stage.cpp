// Output staging, progress and the abort check.
#include "extract/output_stage.h"

#include <string.h>

#include "codec/crc32.h"
#include "extract/path_parts.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "startup/sfx_config.h"
#include "state/extract_state.h"

// n / d for a 64-bit n and a nonzero 32-bit d, keeping the low 32 bits of
// the quotient. Bit by bit, so that the stub needs no 64-bit division from
// the compiler's support library.
static uint32_t DivideWide(uint64_t n, uint32_t d) {
  uint64_t rest = 0;
  uint32_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((n >> bit) & 1);
    quotient <<= 1;
    if (rest >= d) {
      rest -= d;
      quotient |= 1;
    }
  }
  return quotient;
}

uint16_t ProgressPercent() {
  // A total of 0 gives no percentage: the division is not made.
  uint32_t total = sfxConfig.totalSize;
  if (total == 0) return 0;
  return (uint16_t)DivideWide((uint64_t)state.bytesDone * 100, total);
}

void SendMeterProgress() {
  if (state.meterShown) SendDlgItemMessageA(state.mainWindow, METER_ID, METER_SETPOS, ProgressPercent(), 0);
  InvalidateRect(GetDlgItem(state.mainWindow, METER_ID), nullptr, FALSE);
  UpdateWindow(state.mainWindow);
}

int FlushOutput() {
  if (state.memoryMode) {
    state.stageCount = 0;
    return 0;
  }
  HandOnBlocks(state.OutputStage, 1);
  state.stagePos = state.OutputStage;
  state.stageCount = 0;
  return 0;
}

void HandOnBlocks(const BYTE* data, UINT blocks, UINT tail) {
  // One write for the run; then each block in turn as if it had been written
  // on its own: its progress step, its CRC, whether the write took all of
  // it, the abort check.
  const UINT whole = blocks * CHUNK_SIZE;
  UINT written = _lwrite(state.outputFile, (LPCSTR)data, whole + tail);
  if (written == (UINT)HFILE_ERROR) written = 0;
  for (UINT done = CHUNK_SIZE; done <= whole; done += CHUNK_SIZE, data += CHUNK_SIZE) {
    state.bytesDone += CHUNK_SIZE;
    if (state.bytesDone >= state.bytesAtLastMeter + PROGRESS_STEP) {
      state.bytesAtLastMeter = state.bytesDone;
      SendMeterProgress();
    }
    UpdateCrc32(data, CHUNK_SIZE);
    CheckOutputWrite(written >= done);
  }
  if (tail) {  // the last block, staged as written: WriteLastBlock checks it
    memcpy(state.stagePos, data, tail);
    state.stagePos += tail;
    state.stageCount = (int32_t)tail;
    state.stageWritten = TRUE;
    state.stageTaken = written > whole ? written - whole : 0;
  }
}

void WriteLastBlock() {
  UpdateCrc32(state.OutputStage, (uint32_t)state.stageCount);
  UINT written = state.stageWritten ? state.stageTaken
                                    : _lwrite(state.outputFile, (LPCSTR)state.OutputStage, (UINT)state.stageCount);
  state.stageWritten = FALSE;
  CheckOutputWrite(written == (UINT)state.stageCount);
}

void CheckOutputWrite(BOOL whole) {
  if (!whole) {
    wsprintfA(state.messageText, Msg(MSG_WRITE_ERROR), state.displayName);
    ShowFatal(state.messageText);
  }
  if (PumpMessages()) AbortExtraction(ABORT_FAILED);
}

PumpAction ClassifyPumpMessage(UINT message, LPARAM lParam, BOOL onDialog) {
  switch (message) {
    case WM_SETCURSOR:
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE:
      return PUMP_WAIT_CURSOR;
    case WM_CHAR:
      if (!((uint32_t)lParam & 0x80000000u)) return PUMP_DROP;
      [[fallthrough]];
    case WM_VKEYTOITEM:
    case WM_KEYDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return onDialog ? PUMP_ASK_ABORT : PUMP_DROP;
    default:
      return PUMP_DISPATCH;
  }
}

BOOL PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    BOOL onDialog = state.mainWindow && (msg.hwnd == state.mainWindow || GetParent(msg.hwnd) == state.mainWindow);
    switch (ClassifyPumpMessage(msg.message, msg.lParam, onDialog)) {
      case PUMP_WAIT_CURSOR:
        SetCursor(state.waitCursor);
        break;
      case PUMP_ASK_ABORT:
        return MessageBoxA(state.mainWindow, Msg(MSG_ASK_ABORT), kBoxTitle,
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
      case PUMP_DROP:
        break;
      case PUMP_DISPATCH:
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        break;
    }
  }
  return FALSE;
}

void FormatUnzippingText(char* buffer) { wsprintfA(buffer, Msg(MSG_UNZIPPING), FileNamePart(state.displayName)); }

void ShowUnzippingStatus() {
  char text[UNZIPPING_TEXT_SIZE];
  FormatUnzippingText(text);
  if (!state.meterShown) {
    SetDlgItemTextA(state.mainWindow, STATUS_ID, text);
    InvalidateRect(GetDlgItem(state.mainWindow, STATUS_ID), nullptr, FALSE);
  }
}
