"""Imports a deck package into a new, empty collection with the flashcard
program's own library and prints what it holds as one JSON object:
{"imported": n, "decks": [...], "notes": [{"type", "fields": {name: value}, "tags", "cards", "deck"}],
 "media_dir": path, "media": [names], "missing_media": [names the fields use that are not there]}."""
import json
import os
import sys

from anki.collection import Collection, ImportAnkiPackageRequest, ImportAnkiPackageOptions


def main(package, work):
    col = Collection(os.path.join(work, "collection.anki2"))
    try:
        options = ImportAnkiPackageOptions(with_scheduling=False)
        log = col.import_anki_package(ImportAnkiPackageRequest(package_path=package, options=options))
        notes = []
        for nid in col.find_notes(""):
            note = col.get_note(nid)
            cards = note.cards()
            notes.append({
                "type": note.note_type()["name"],
                "fields": dict(note.items()),
                "tags": note.tags,
                "cards": len(cards),
                "deck": col.decks.name(cards[0].did) if cards else None,
                "question": cards[0].question() if cards else None,
            })
        check = col.media.check()
        result = {
            "imported": len(log.log.new),
            "decks": sorted(d.name for d in col.decks.all_names_and_ids()),
            "notes": notes,
            "media_dir": col.media.dir(),
            "media": sorted(os.listdir(col.media.dir())),
            "missing_media": sorted(check.missing),
        }
    finally:
        col.close()
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
