# Read by CTest after the discovered runs: a run counts as many CTest slots as it keeps cores busy
# (its user and system time over its wall time under the sanitizers with the runs' two rasteriser
# threads, to the nearest whole core), so the short runs go beside each other and beside the long
# ones. The default is four: the runs of two or three games at once, and the repeat run.
set_tests_properties(MainRun.BotMatchPlaysToItsEnd TopDownRun.MapsTheFrameOfTheBoardFile
                     CrashRun.PanicLeavesAReportTheNextStartSends
                     ScreensRun.EveryScreenIsLaidOutInsideTheWindowAndPictured
                     CarouselRun.TheCardShowsThePlacePictureAHelperRunPainted
                     FullMatchRun.AMatchToItsEndReadsOnlyWhatTheInstallHolds
                     CouchRun.PadsJoinLeaveAndSteerTheirSeat
                     SingleStartRun.TheMinigameWaitsForTheInstallAndLoadsItsPlace
                     CoveredView.TheLoadingPageKeepsTheViewUndrawnUntilTheBoardIsReady
                     NoInstallRun.ShowsTheInstallScreen RecorderRun.RecordsSixNumberedPictures
                     BenchRun.SpaceBenchPicturesTheListedSpaces BenchRun.PlanBenchDrawsTheBoardPlan
                     BoardPictureRun.TimedPictureShowsTheGround FairRun.LaysTheBoardPathsOnTheWalkMap
                     BakeRun.CheckRunWritesABakeTheBoardTakes
                     InstallRetry.ClickOpensTheInstallNamedSinceAndSetsUpTheBoard
                     AutoMenuRun.EscapeOpensAndClosesTheGameMenuOverABotMatch PROPERTIES PROCESSORS 2)
# A single minigame: the game and the software renderer keep about two cores busy.
foreach(kind kloppe feuerball murloc gnoll schaf boden bombe walze schnee riese sprint formel muenzen faesser kanone)
  set_tests_properties(Kinds/MinigameRun.BotsPlayItToItsResults/${kind} PROPERTIES PROCESSORS 2)
endforeach()
# The runs that end at start-up.
set_tests_properties(BoardFileRun.CutFileEndsTheStartWithItsLogWrittenAndNamed BoardFileRun.MissingFileIsLoggedOnce
                     RollbackRun.TheFailedRunsLogIsKeptAndTheOldVersionStarts PROPERTIES PROCESSORS 1)
# The longest runs start first, so the short ones fill the slots beside them and none is left to
# run alone at the end.
set_tests_properties(FullMatchRun.AMatchToItsEndReadsOnlyWhatTheInstallHolds
                     ScreensRun.EveryScreenIsLaidOutInsideTheWindowAndPictured
                     OnlineRun.TwoGamesPlayOneMatchJoinedByTheCode
                     OnlineRun.AFollowingGameKilledMidMatchComesBackWithinTheGrace
                     OnlineRun.TheLeadingGameKilledMidMatchTheOtherLeadsToTheEnd
                     OnlineRun.TheLeadMovesBetweenTwoGamesThatStayAfterAThirdLeftAtTheStart
                     MainRun.BotMatchPlaysToItsEnd RepeatRun.OneSeedUnderTheFixedStepGivesOneMinigame
                     CarouselRun.TheCardShowsThePlacePictureAHelperRunPainted PROPERTIES COST 20000)
