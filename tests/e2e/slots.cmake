# Read by CTest after the discovered runs: a run counts as many CTest slots as it keeps cores busy
# (its user and system time over its wall time under the sanitizers, the larger of two
# measurements, to the nearest whole core), so the short runs go beside each other and beside the
# long ones that keep their four.
set_tests_properties(NoInstallRun.ShowsTheInstallScreen RecorderRun.RecordsSixNumberedPictures
                     BenchRun.SpaceBenchPicturesTheListedSpaces PROPERTIES PROCESSORS 3)
set_tests_properties(BoardPictureRun.TimedPictureShowsTheGround BenchRun.PlanBenchDrawsTheBoardPlan
                     PROPERTIES PROCESSORS 2)
set_tests_properties(FairRun.LaysTheBoardPathsOnTheWalkMap BakeRun.CheckRunWritesABakeTheBoardTakes
                     InstallRetry.ClickOpensTheInstallNamedSinceAndSetsUpTheBoard
                     AutoMenuRun.EscapeOpensAndClosesTheGameMenuOverABotMatch PROPERTIES PROCESSORS 1)
set_tests_properties(CoveredView.TheLoadingPageKeepsTheViewUndrawnUntilTheBoardIsReady PROPERTIES PROCESSORS 2)
# A single minigame: the game and the software renderer keep about two cores busy.
foreach(kind kloppe feuerball murloc gnoll schaf boden bombe walze schnee riese sprint formel muenzen faesser kanone)
  set_tests_properties(Kinds/MinigameRun.BotsPlayItToItsResults/${kind} PROPERTIES PROCESSORS 2)
endforeach()
set_tests_properties(CarouselRun.TheCardShowsThePlacePictureAHelperRunPainted FullMatchRun.AMatchToItsEndReadsOnlyWhatTheInstallHolds
                     PROPERTIES PROCESSORS 2)
# The couch run; the single start run (it stops once the minigame's place has loaded). The repeat
# run keeps the default four: two games at once, each about two cores.
set_tests_properties(CouchRun.PadsJoinLeaveAndSteerTheirSeat PROPERTIES PROCESSORS 3)
set_tests_properties(SingleStartRun.TheMinigameWaitsForTheInstallAndLoadsItsPlace PROPERTIES PROCESSORS 2)
set_tests_properties(ScreensRun.EveryScreenIsLaidOutInsideTheWindowAndPictured PROPERTIES PROCESSORS 2)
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
