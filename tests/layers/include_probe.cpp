// One include, compiled as a source of one layer would be: the test
// layer_includes builds it with the header of each of its cases.
#include ORVANTA_PROBE_HEADER
