# Read by CTest after the discovered runs: the runs that keep fewer cores busy than the four slots
# a run counts by default (their user and system time over their wall time under the sanitizers,
# measured one at a time) count fewer, so more of them run beside each other.
set_tests_properties(
  BoardPictureRun.TimedPictureShowsTheGround
  NoInstallRun.ShowsTheInstallScreen
  BenchRun.PlanBenchDrawsTheBoardPlan
  RecorderRun.RecordsSixNumberedPictures
  PROPERTIES PROCESSORS 2)
set_tests_properties(FairRun.LaysTheBoardPathsOnTheWalkMap PROPERTIES PROCESSORS 1)
