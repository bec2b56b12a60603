# Game menu during a match.

pause-label = PAUSED
pause-label-online = GAME MENU
pause-title = Game menu
pause-continue = Resume
pause-settings = Settings
pause-leave = Back to main menu
pause-leave-online = Leave game
pause-quit = Quit game
pause-goes-on = The game goes on.
