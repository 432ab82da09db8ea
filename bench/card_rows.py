#!/usr/bin/env python3
"""Writes N made-up cards of the Vorrs card type as JSON Lines, the form
`jetdb import` reads, for the benchmarks' large card tables.

    bench/card_rows.py 1000000 > cards.jsonl
"""

import json
import sys

WORDS = ("gear", "brass", "steam", "vorr", "strike", "armor", "relay", "piston", "furnace", "jump")


def card(number):
    text = " ".join(WORDS[(number * 7 + k) % len(WORDS)] for k in range(number % 40 + 5))
    return {
        "Name": f"Card {number:07d}",
        "CardText": f"When card {number} enters play, {text}.",
        "DeployCost": str(number % 9),
        "Unique": number % 5 == 0,
        "Jump": number % 3 == 0,
        "Overheat": number % 7 == 0,
        "Overheatnum": str(number % 4) if number % 7 == 0 else None,
        "Power": str(number % 10),
        "Armor": str(number % 8),
        "Structure": str(number % 12),
        "Speed": "smf"[number % 3],
    }


def main():
    count = int(sys.argv[1])
    out = sys.stdout
    for number in range(1, count + 1):
        out.write(json.dumps(card(number), separators=(",", ":")))
        out.write("\n")


if __name__ == "__main__":
    main()
