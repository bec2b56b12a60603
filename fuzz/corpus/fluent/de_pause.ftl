# Game menu during a match.

pause-label = PAUSE
pause-label-online = SPIELMENÜ
pause-title = Spielmenü
pause-continue = Weiterspielen
pause-settings = Einstellungen
pause-leave = Zurück zum Hauptmenü
pause-leave-online = Partie verlassen
pause-quit = Spiel beenden
pause-goes-on = Die Partie läuft weiter.
