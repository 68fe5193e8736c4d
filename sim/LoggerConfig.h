#pragma once
// What a virtual logger is told to be (its settings and faults) and what it
// shows of itself (mode, counters of what it received, its flash).
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/BootloaderProtocol.h"

namespace orv::sim {

// The messages that the logger tells apart, for the faults that strike at one
// of them. Data blocks have faults of their own (below).
enum class TMessageKind { Identify, BootloaderEntry, InfoRequest, MemoryRead, ProgrammingStart, ApplicationStart };

// The nth message of a kind that reaches the logger, counted from 1 over the
// logger's life, in whatever mode, answered or not: identify 2 is the one that
// follows the bootloader-entry command in an update, identify 3 the one after
// the application start.
struct TMessageAt {
  TMessageKind kind = TMessageKind::Identify;
  std::uint32_t nth = 1;

  bool operator==(const TMessageAt&) const = default;
};

// The programmed flash: block number (block n holds the byte addresses
// n x 64 to n x 64 + 63) to its 64 bytes. Blocks never written are absent.
inline constexpr std::size_t kBlockSize = kBlockLength;
using TFlashBlock = std::array<std::uint8_t, kBlockSize>;
using TFlash = std::map<std::uint16_t, TFlashBlock>;

// What survives a power loss: the flash, and the one fact the bootloader keeps
// beside it.
struct TNonVolatile {
  TFlash flash;
  // A programming start erased the application and no vector block has been
  // written since: the image is incomplete, so BL3 keeps the logger at
  // power-up instead of booting it.
  bool programmingOpen = false;

  bool operator==(const TNonVolatile&) const = default;
};

// Where in the life of a message the logger loses power.
enum class TPowerCutPhase {
  BeforeMessage,  // the message never reaches it
  InMessage,      // after `character` characters of the message: it is lost
  InAnswer,       // it acts on the message; `character` characters of its answer go out
  AfterMessage,   // it acts on the message and its whole answer goes out
};

// A power loss at the nth message that reaches the logger after its power came
// on, counted from 1, every message counted (blank frames too). From then on
// it takes nothing in and answers nothing until power comes back. A character
// count of a message's whole length or more loses it all the same; one beyond
// its answer's length lets the whole answer out.
struct TPowerCut {
  std::uint32_t message = 1;
  TPowerCutPhase phase = TPowerCutPhase::BeforeMessage;
  std::uint32_t character = 1;
  // Power comes back by itself once this many more messages have been sent to
  // the dead logger (0: at once); without it only TVirtualLogger::PowerBack
  // brings it back.
  std::optional<std::uint32_t> backAfter;

  bool operator==(const TPowerCut&) const = default;
};

// Every setting and fault of one virtual logger. The defaults make a healthy
// Orv7WD with firmware 1.52 running its application.
//
// Block numbers N of the faults count the data blocks received since the
// logger last entered BL3 (by the entry command, or at a power-up in BL3),
// from 0. A repeated update run to a logger that stayed in BL3 goes on
// counting, so a fault at block N strikes once.
struct TVirtualLoggerConfig {
  // The healthy logger.
  std::uint16_t appClass = 0x6617;    // class its application answers identify with
  std::uint16_t appVersion = 0x0134;  // high byte major, low byte minor: 1.52
  bool startInBl3 = false;            // start in BL3 instead of the application
  std::uint16_t platform = 15;        // a code the tables do not know is the "unknown platform" fault
  std::uint16_t print = 19;
  std::uint16_t infoWord = 0;
  std::uint16_t updateClass = 0x6617;  // stored in the block that the platform's memory map names
  std::uint16_t updateId = 0xFFFE;     // any other value is the "other update id" fault
  // Class of the application booted from the programmed image; another value
  // than the image's is the "other class after restart" fault.
  std::uint16_t restartClass = 0x6617;
  // Version that application answers with: the built-in image's 1.52.
  std::uint16_t restartVersion = 0x0134;

  // Faults on the line, for every answer (frames and lines alike).
  double dropProbability = 0;     // each answer byte is lost with this chance
  double corruptProbability = 0;  // each byte not lost is changed with this chance
  double noiseProbability = 0;    // chance that random bytes go out before an answer
  std::uint32_t noiseBytes = 3;   // how many random bytes make that noise

  // Faults of the logger.
  std::optional<std::uint32_t> wrongEchoAtBlock;  // echo of block N: valid checksum, other data
  // A block number (address field) whose flash does not hold what is written:
  // every write of it echoes other data, run after run.
  std::optional<std::uint16_t> badFlashBlock;
  // A flaky flash: each block write goes wrong with this chance, as a write
  // of the bad block does.
  double writeFailProbability = 0;
  // With the two faults above: the write goes right and the echo differs from
  // the line sent in this character instead (0 is the ':'; the data are
  // characters 9 to 136), with a valid checksum unless the character is one
  // of the checksum's own two.
  std::optional<std::uint32_t> wrongEchoCharacter;
  std::optional<std::uint32_t> silentFromBlock;   // no answer from block N on, ever (power loss)
  std::optional<TMessageAt> silentFromMessage;    // no answer from that message on, ever (power loss)
  // The answer to that message has character changedCharacter changed, its
  // checksum or CRC valid unless the character is part of it. A character
  // beyond the answer's end changes nothing.
  std::optional<TMessageAt> changedAnswerTo;
  std::uint32_t changedCharacter = 0;
  bool silentFromStart = false;                   // no answer at all (unplugged)
  bool ignoreBootloaderEntry = false;             // the application stays on the entry command
  std::chrono::milliseconds answerDelay{0};       // before every answer

  // Faults on the line for what the logger receives, drawn apart from those on
  // its answers: each received byte is lost, or else changed, with its chance.
  double rxDropProbability = 0;
  double rxCorruptProbability = 0;

  // Power. The first cut strikes in the logger's first life, the next one
  // after power came back, and so on.
  std::vector<TPowerCut> powerCuts;
  // What its non-volatile memory holds when it starts; none: a logger that
  // never had an update, unless startInBl3 says that one broke off. With it,
  // startInBl3 is not looked at: the memory decides, as at every power-up.
  std::optional<TNonVolatile> powerUpMemory;
  // Keep a record of every message that reaches the line and of every change
  // of the flash (TVirtualLogger::Record). For tests: it grows with each one.
  bool keepRecord = false;
  // No logger on the adapter at the start: the port is there, nothing answers
  // until TVirtualLogger::PutOn.
  bool startTakenOff = false;

  std::uint64_t seed = 1;  // of every random choice: the same seed and input give the same faults
  // Line rate for pacing: each character takes 10 bits of line time in both
  // directions. 0 leaves the line unpaced.
  std::uint32_t baud = 0;
};

enum class TLoggerMode { Application, Bl3 };

// Counts of the messages received, by what they are, in whatever mode the
// logger was: a count says that the message reached the logger, not that it
// was answered.
struct TLoggerCounters {
  int blankFrames = 0;
  int identifyFrames = 0;
  int entryFramesRight = 0;  // exactly the frame the application obeys
  int entryFramesWrong = 0;  // any parameter byte other than that frame's (the guard, or a fixed one)
  int infoRequests = 0;
  int memoryReads = 0;
  std::vector<std::uint16_t> memoryReadBlocks;  // in the order asked
  int programmingStarts = 0;
  int dataBlocks = 0;
  int applicationStarts = 0;

  bool operator==(const TLoggerCounters&) const = default;
};

// One message that reached the logger's line, as the record keeps it.
struct TReceivedMessage {
  std::string text;
  std::uint32_t life = 1;      // the power-up it came in, counted from 1
  bool powered = true;         // false: it reached a logger without power
  std::uint32_t answered = 0;  // characters of the answer that went out

  bool operator==(const TReceivedMessage&) const = default;
};

// One change of the flash, in the order made: an erase by the programming
// start, or a block written with what it then held.
struct TFlashChange {
  enum class TKind { Erase, Write };
  TKind kind = TKind::Erase;
  std::uint16_t block = 0;
  TFlashBlock data{};

  bool operator==(const TFlashChange&) const = default;
};

// What the logger received and what it did to its flash, over all its lives.
struct TLoggerRecord {
  std::vector<TReceivedMessage> messages;
  std::vector<TFlashChange> flash;
  std::uint32_t powerLosses = 0;
};

}  // namespace orv::sim
