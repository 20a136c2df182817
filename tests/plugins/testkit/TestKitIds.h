#ifndef TESTKITIDS_H
#define TESTKITIDS_H

// The object type ids of the test plug-ins, known to the tests that load them.
namespace TestKitIds {
const int LEVEL_FILTER = 2901;
const int GAIN_FILTER = 2902;
const int PROBE_TOOL = 1901;
} // namespace TestKitIds

#endif
