#pragma once
// Failures of the wave file and the file services in plain words. Their messages show system
// error numbers and four-character codes as decimal numbers and name the file the framework
// touched (which may be a temporary one): the host says instead what happened to the user's file.
#include <string>

namespace zek::vst3host {

// The system's text for an error number ("No such file or directory"), with what it means where
// that text leaves it unsaid ("the disk is full (No space left on device)").
std::string systemErrorInWords(int number);

// A four-character code, as its bytes stand in the file, from the number a message shows for it
// (the first byte least significant): "OggS"; bytes that are no printable ASCII as \xNN.
std::string fourCharacters(unsigned long long code);

// What the first bytes of a file that did not load as a wave file say about it: "the file is
// empty", "not a WAV file: it begins with "OggS", as an Ogg file does"; empty when they begin as
// a wave file does (or cannot be read).
std::string notWaveReason(const std::string& path);

// The first line of a failed read's message in words; the message itself when it already is.
std::string readFailureInWords(const std::string& message);

// The first line of a failed read's message in words when it refuses the format chunk, given the
// block align and the channel count read from it; empty for other messages.
std::string formatFailureInWords(const std::string& message, int blockAlign, int channels);

// The first line of the message of a metadata chunk's reader that failed, in words.
std::string metadataFailureInWords(const std::string& message);
// The same for a message that only a metadata chunk's reader gives (a count or a length past what
// the host reads); empty for other messages.
std::string metadataLimitInWords(const std::string& message);

// The first line of a failed write's message in words. A write that came short without a system
// error is explained by the folder of the file written (a full disk) or the process's file size
// limit.
std::string writeFailureInWords(const std::string& message, const std::string& writtenPath);

} // namespace zek::vst3host
