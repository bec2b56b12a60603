# Texts of the built-in boards, replacing those of their board files.

## Dunkelmond-Insel
board-dunkelmond-name = Dunkelmond-Insel
board-dunkelmond-arrival = Der Jahrmarkt baut seine Zelte auf
board-dunkelmond-fact-1 = Wusstest du schon? Der Dunkelmond-Jahrmarkt kommt jeden Monat für eine Woche auf die Insel.
board-dunkelmond-fact-2 = Wusstest du schon? Silas Dunkelmond hat den Jahrmarkt gegründet und zieht bis heute mit ihm über die Meere.
board-dunkelmond-stand-1 = Wahrsagerin
board-dunkelmond-stand-2 = Jahrmarktsplatz
board-dunkelmond-stand-3 = Weststrand
board-dunkelmond-stand-4 = Strandbude
board-dunkelmond-stand-5 = Hafen
board-dunkelmond-cry-moon-1 = Monde! Frische Monde, nur 20 Gold!
board-dunkelmond-cry-moon-2 = Hier steht der Mond – greift zu!
board-dunkelmond-cry-moon-3 = Einmal Mond, bitte? Kommt näher!
board-dunkelmond-cry-moon-4 = Der Mond ist da! Wer zuerst kommt, kauft zuerst!
board-dunkelmond-cry-moon-5 = So einen Mond gibt's nur auf dem Jahrmarkt!
board-dunkelmond-cry-moon-6 = Zwanzig Gold, und der Mond gehört euch!
board-dunkelmond-cry-1 = Kommt näher, kommt näher!
board-dunkelmond-cry-2 = Geröstete Nüsse, ganz frisch!
board-dunkelmond-cry-3 = Versucht euer Glück am Jahrmarkt!
board-dunkelmond-cry-4 = Kaltes Bier für durstige Helden!
board-dunkelmond-cry-5 = Los, rein ins Vergnügen!
board-dunkelmond-cry-6 = Wer wagt, gewinnt!

## Sturmwind-Ost
board-sturmwind-name = Sturmwind-Ost
board-sturmwind-arrival = Die Glocken von Sturmwind läuten
board-sturmwind-fact-1 = Wusstest du schon? Sturmwind wurde nach dem Ersten Krieg von den Steinmetzen wieder aufgebaut.
board-sturmwind-fact-2 = Wusstest du schon? In der Altstadt trifft sich die Garde von Sturmwind gern in der Taverne.
board-sturmwind-stand-1 = Handelsdistrikt
board-sturmwind-stand-2 = Altstadt
board-sturmwind-stand-3 = Zwergendistrikt
board-sturmwind-stand-4 = Burg Sturmwind
board-sturmwind-stand-5 = Kanalbrücke
board-sturmwind-stand-6 = Tor von Sturmwind
board-sturmwind-cry-moon-1 = Monde! Beste Ware aus Sturmwind!
board-sturmwind-cry-moon-2 = Der Mond steht hier – nur 20 Gold!
board-sturmwind-cry-moon-3 = Greift zu, bevor die Garde ihn kauft!
board-sturmwind-cry-moon-4 = Ein Mond für den König, einer für euch!
board-sturmwind-cry-moon-5 = Frische Monde, direkt vom Markt!
board-sturmwind-cry-1 = Frisches Brot aus Elwynn!
board-sturmwind-cry-2 = Schwerter, frisch geschliffen!
board-sturmwind-cry-3 = Für die Allianz – und für ein gutes Geschäft!
board-sturmwind-cry-4 = Stoffe, Leder, feinste Ware!
board-sturmwind-cry-5 = Tretet näher, Bürger von Sturmwind!

## Sturmwind-West
board-sturmwind-hafen-name = Sturmwind-West
board-sturmwind-hafen-arrival = Die Möwen kreischen über dem Hafen
board-sturmwind-hafen-fact-1 = Wusstest du schon? Die Kathedrale des Lichts ist das größte Gotteshaus der Allianz.
board-sturmwind-hafen-fact-2 = Wusstest du schon? Vom Hafen von Sturmwind laufen die Schiffe nach Kalimdor und Nordend aus.
board-sturmwind-hafen-stand-1 = Kathedralenplatz
board-sturmwind-hafen-stand-2 = Magierviertel
board-sturmwind-hafen-stand-3 = Der Park
board-sturmwind-hafen-stand-4 = Hafen von Sturmwind
board-sturmwind-hafen-stand-5 = Leuchtturm
board-sturmwind-hafen-stand-6 = Kanalufer
board-sturmwind-hafen-cry-moon-1 = Monde! Frisch vom Schiff!
board-sturmwind-hafen-cry-moon-2 = Hier liegt der Mond vor Anker – 20 Gold!
board-sturmwind-hafen-cry-moon-3 = Kauft den Mond, bevor er in See sticht!
board-sturmwind-hafen-cry-moon-4 = Ein Mond, so hell wie das Licht der Kathedrale!
board-sturmwind-hafen-cry-moon-5 = Greift zu, Seeleute!
board-sturmwind-hafen-cry-1 = Fisch, fangfrisch aus dem Hafen!
board-sturmwind-hafen-cry-2 = Tränke und Elixiere aus dem Magierviertel!
board-sturmwind-hafen-cry-3 = Seile, Segel, alles für die Überfahrt!
board-sturmwind-hafen-cry-4 = Kerzen für die Kathedrale!
board-sturmwind-hafen-cry-5 = Tretet näher, es lohnt sich!
