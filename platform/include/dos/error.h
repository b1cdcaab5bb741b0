// DOS error numbers, as the programs and the run-time error report use them.
#pragma once

namespace dos {

enum Error : int {
    kOk = 0,
    kInvalidFunction = 1,   // what the host cannot do at all
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kNotEnoughMemory = 8,
    kInvalidDrive = 15,
    kCannotRemoveCurrentDir = 16,
    kNotSameDevice = 17,
    kNoMoreFiles = 18,
    kLockViolation = 33,    // a lock another program holds
    kFileExists = 80,
    kDiskReadError = 100,   // also "read past end of file"
    kDiskWriteError = 101,  // also "disk full"
    kFileNotAssigned = 102,
    kFileNotOpen = 103,
    kFileNotOpenForInput = 104,
    kFileNotOpenForOutput = 105,
    kInvalidNumericFormat = 106,
    kDriveNotReady = 152,
};

// The run-time error numbers of input and output: the file errors from 100
// and the critical errors of the disk and devices up to 163. An operation
// that ends in one of them failed on the medium, not on what it was asked.
constexpr int kFirstIoError = kDiskReadError;
constexpr int kLastIoError = 163;
constexpr bool IsIoError(int rc) { return rc >= kFirstIoError && rc <= kLastIoError; }

// The one table that maps a host errno to a DOS error number.
int FromErrno(int err);

}  // namespace dos
