# Read by CTest after the discovered runs: a run counts as many CTest slots as it keeps cores busy
# (its user and system time over its wall time under the sanitizers, the larger of two
# measurements, to the nearest whole core), so the short runs go beside each other and beside the
# long ones that keep their four.
set_tests_properties(NoInstallRun.ShowsTheInstallScreen RecorderRun.RecordsSixNumberedPictures
                     BenchRun.SpaceBenchPicturesTheListedSpaces PROPERTIES PROCESSORS 3)
set_tests_properties(BoardPictureRun.TimedPictureShowsTheGround BenchRun.PlanBenchDrawsTheBoardPlan
                     PROPERTIES PROCESSORS 2)
set_tests_properties(FairRun.LaysTheBoardPathsOnTheWalkMap BakeRun.CheckRunWritesABakeTheBoardTakes
                     InstallRetry.ClickOpensTheInstallNamedSinceAndSetsUpTheBoard PROPERTIES PROCESSORS 1)
set_tests_properties(ScreensRun.EveryScreenIsLaidOutInsideTheWindowAndPictured PROPERTIES PROCESSORS 2)
set_tests_properties(BoardFileRun.CutFileEndsTheStartWithItsLogWrittenAndNamed BoardFileRun.MissingFileIsLoggedOnce
                     PROPERTIES PROCESSORS 1)
