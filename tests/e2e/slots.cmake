# Read by CTest after the discovered runs. A run counts one CTest slot for each game it plays at
# once. A game under the sanitizers keeps about two cores busy when it has them (the game's
# threads and the software renderer's two), but it plays in real time: on one core it draws
# fewer frames and a run takes about a third longer, so a game a slot finishes the set sooner
# than two slots a game.
set_tests_properties(OnlineRun.TwoGamesPlayOneMatchJoinedByTheCode
                     OnlineRun.AFollowingGameKilledMidMatchComesBackWithinTheGrace
                     OnlineRun.TheLeadingGameKilledMidMatchTheOtherLeadsToTheEnd
                     OnlineRun.TheLeaderGoneTheOtherWaitsThenLeadsAndTheLateComeBackIsTold
                     RepeatRun.OneSeedUnderTheFixedStepGivesOneMinigame PROPERTIES PROCESSORS 2)
set_tests_properties(OnlineRun.TheLeadMovesBetweenTwoGamesThatStayAfterAThirdLeftAtTheStart
                     OnlineRun.TheLeadMovesOnTheFloeAndAFollowerKilledOnTheBoardComesBack PROPERTIES PROCESSORS 3)
# The longest runs start first, so the short ones fill the slots beside them and none is left to
# run alone at the end. CTest starts whatever fits the free slots, so a run of more slots that
# waits behind a run of one is passed over until few tests are left: the runs of three start
# before those of two, and those of two before the others.
set_tests_properties(FullMatchRun.AMatchToItsEndReadsOnlyWhatTheInstallHolds
                     ScreensRun.EveryScreenIsLaidOutInsideTheWindowAndPictured
                     OnlineRun.TwoGamesPlayOneMatchJoinedByTheCode
                     OnlineRun.AFollowingGameKilledMidMatchComesBackWithinTheGrace
                     OnlineRun.TheLeadingGameKilledMidMatchTheOtherLeadsToTheEnd
                     OnlineRun.TheLeaderGoneTheOtherWaitsThenLeadsAndTheLateComeBackIsTold
                     OnlineRun.TheLeadMovesBetweenTwoGamesThatStayAfterAThirdLeftAtTheStart
                     OnlineRun.TheLeadMovesOnTheFloeAndAFollowerKilledOnTheBoardComesBack
                     MainRun.BotMatchPlaysToItsEnd RepeatRun.OneSeedUnderTheFixedStepGivesOneMinigame
                     CarouselRun.TheCardShowsThePlacePictureAHelperRunPainted PROPERTIES COST 20000)
set_tests_properties(OnlineRun.TwoGamesPlayOneMatchJoinedByTheCode
                     OnlineRun.AFollowingGameKilledMidMatchComesBackWithinTheGrace
                     OnlineRun.TheLeadingGameKilledMidMatchTheOtherLeadsToTheEnd
                     OnlineRun.TheLeaderGoneTheOtherWaitsThenLeadsAndTheLateComeBackIsTold
                     RepeatRun.OneSeedUnderTheFixedStepGivesOneMinigame PROPERTIES COST 25000)
set_tests_properties(OnlineRun.TheLeadMovesBetweenTwoGamesThatStayAfterAThirdLeftAtTheStart
                     OnlineRun.TheLeadMovesOnTheFloeAndAFollowerKilledOnTheBoardComesBack PROPERTIES COST 30000)
