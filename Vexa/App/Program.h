#pragma once

#include <string>
#include <vector>

namespace vexa {

class ApplicationDelegate;
class SingleInstance;

/// Runs the program around its delegate on the current QApplication and returns its exit status.
/// The first start of the session becomes the running instance: its own URLs go to the delegate,
/// then launching finishes, and later starts' URLs or reopens follow. A later start hands its URLs
/// (or a reopen) to the running one and ends with 0; one whose hand-over fails ends with 1.
/// SIGTERM and SIGINT, like a quit, run the delegate's termination once and end with 0; so does the
/// loss of the session bus under the running instance.
int runProgram(const std::vector<std::string>& arguments, ApplicationDelegate& delegate, SingleInstance& instance);

}  // namespace vexa
