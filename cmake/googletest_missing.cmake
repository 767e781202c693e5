# The one test of a build configured with the tests on but without GoogleTest:
# it fails and says why, so a test run cannot pass without the unit tests.
message(FATAL_ERROR
  "GoogleTest was not found when this build was configured, so the unit tests "
  "were not built. Install GoogleTest (Debian: apt-get install libgtest-dev) and "
  "configure again, or configure with -DBMPIO_BUILD_TESTS=OFF to build without tests.")
