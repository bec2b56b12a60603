# Texts of the built-in boards, replacing those of their board files.

## Darkmoon Island
board-dunkelmond-name = Darkmoon Island
board-dunkelmond-arrival = The Faire is pitching its tents
board-dunkelmond-fact-1 = Did you know? The Darkmoon Faire comes to the island for one week every month.
board-dunkelmond-fact-2 = Did you know? Silas Darkmoon founded the Faire and still travels the seas with it today.
board-dunkelmond-stand-1 = Fortune Teller
board-dunkelmond-stand-2 = Fairground
board-dunkelmond-stand-3 = West Beach
board-dunkelmond-stand-4 = Beach Stall
board-dunkelmond-stand-5 = Harbor
board-dunkelmond-cry-moon-1 = Moons! Fresh moons, only 20 gold!
board-dunkelmond-cry-moon-2 = The moon is right here – grab it!
board-dunkelmond-cry-moon-3 = One moon, please? Step closer!
board-dunkelmond-cry-moon-4 = The moon is in! First come, first served!
board-dunkelmond-cry-moon-5 = A moon like this you'll only find at the Faire!
board-dunkelmond-cry-moon-6 = Twenty gold, and the moon is yours!
board-dunkelmond-cry-1 = Step right up, step right up!
board-dunkelmond-cry-2 = Roasted nuts, nice and fresh!
board-dunkelmond-cry-3 = Try your luck at the Faire!
board-dunkelmond-cry-4 = Cold ale for thirsty heroes!
board-dunkelmond-cry-5 = Come on in and have some fun!
board-dunkelmond-cry-6 = Fortune favours the bold!

## Stormwind East
board-sturmwind-name = Stormwind East
board-sturmwind-arrival = The bells of Stormwind are ringing
board-sturmwind-fact-1 = Did you know? Stormwind was rebuilt by the stonemasons after the First War.
board-sturmwind-fact-2 = Did you know? In Old Town, the Stormwind guards like to meet at the tavern.
board-sturmwind-stand-1 = Trade District
board-sturmwind-stand-2 = Old Town
board-sturmwind-stand-3 = Dwarven District
board-sturmwind-stand-4 = Stormwind Keep
board-sturmwind-stand-5 = Canal Bridge
board-sturmwind-stand-6 = Stormwind Gate
board-sturmwind-cry-moon-1 = Moons! The finest goods in Stormwind!
board-sturmwind-cry-moon-2 = The moon is here – only 20 gold!
board-sturmwind-cry-moon-3 = Grab it before the guards buy it!
board-sturmwind-cry-moon-4 = One moon for the king, one for you!
board-sturmwind-cry-moon-5 = Fresh moons, straight from the market!
board-sturmwind-cry-1 = Fresh bread from Elwynn!
board-sturmwind-cry-2 = Swords, freshly sharpened!
board-sturmwind-cry-3 = For the Alliance – and for a good deal!
board-sturmwind-cry-4 = Cloth, leather, the finest wares!
board-sturmwind-cry-5 = Step closer, citizens of Stormwind!

## Stormwind West
board-sturmwind-hafen-name = Stormwind West
board-sturmwind-hafen-arrival = Gulls are screeching over the harbor
board-sturmwind-hafen-fact-1 = Did you know? The Cathedral of Light is the greatest house of worship of the Alliance.
board-sturmwind-hafen-fact-2 = Did you know? Ships leave Stormwind Harbor for Kalimdor and Northrend.
board-sturmwind-hafen-stand-1 = Cathedral Square
board-sturmwind-hafen-stand-2 = Mage Quarter
board-sturmwind-hafen-stand-3 = The Park
board-sturmwind-hafen-stand-4 = Stormwind Harbor
board-sturmwind-hafen-stand-5 = Lighthouse
board-sturmwind-hafen-stand-6 = Canal Bank
board-sturmwind-hafen-cry-moon-1 = Moons! Fresh off the boat!
board-sturmwind-hafen-cry-moon-2 = The moon has dropped anchor here – 20 gold!
board-sturmwind-hafen-cry-moon-3 = Buy the moon before it sets sail!
board-sturmwind-hafen-cry-moon-4 = A moon as bright as the Cathedral's light!
board-sturmwind-hafen-cry-moon-5 = Grab it, sailors!
board-sturmwind-hafen-cry-1 = Fish, fresh from the harbor!
board-sturmwind-hafen-cry-2 = Potions and elixirs from the Mage Quarter!
board-sturmwind-hafen-cry-3 = Ropes, sails, everything for the crossing!
board-sturmwind-hafen-cry-4 = Candles for the Cathedral!
board-sturmwind-hafen-cry-5 = Step closer, it's worth it!
