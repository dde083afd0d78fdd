#!/usr/bin/env python3
"""The comparison of a document with its translation, on small documents.

Each case changes one thing in the translation of ORIGINAL and says which
problem the comparison must report, or None where the translation is
faithful and must pass.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import translations  # noqa: E402

ORIGINAL = """# Writing programs

See [the checker](#check-it) and [the examples](other.md#the-table).

## A first program

Save it as `first.prg`. Run `kvirlan-arena check first.prg`, or
`kvirlan-arena trace --seed 3
--only 1 first.prg examples/target.prg`. `kvirlan FILE...` loads it.

```
Первый
mov
```

### Check it

`kvirlan-arena check` reads it:

```sh
# check the program
kvirlan-arena check first.prg
```

## The field

  ```
  set 5,10
  ```
"""

RUSSIAN = """# Как писать программы

См. [проверку](#проверьте-её) и [примеры](other.md#the-table).

## Первая программа

Сохраните её как `first.prg`. Запустите
`kvirlan-arena check first.prg` или `kvirlan-arena trace --seed 3 --only 1 first.prg examples/target.prg`.
`kvirlan ФАЙЛ...` загружает её.

```
Первый
mov
```

### Проверьте её

Её читает `check`:

```sh
# проверить программу
kvirlan-arena check first.prg
```

## Поле

  ```
  set 5,10
  ```
"""

OTHER = "# Examples\n\n## The table\n"


def changed(old, new):
    assert RUSSIAN.count(old) == 1, old
    return RUSSIAN.replace(old, new)


CASES = [
    # Prose, shell comments and placeholders (ФАЙЛ) translated, inline
    # commands wrapped elsewhere.
    ("a faithful translation", RUSSIAN, None),
    ("a section left out", changed("## Поле\n", ""), "has no counterpart in translation.md"),
    ("a section only in the translation", RUSSIAN + "\n## Ещё\n", "has no counterpart in"
     " original.md"),
    ("a heading of another level", changed("### Проверьте её", "## Проверьте её"),
     "a heading of another level"),
    ("a code block left out", changed("```\nПервый\nmov\n```\n", ""), "code blocks 1 against 0"),
    ("a line of output changed", changed("Первый\nmov", "Первый\ntrn 1"),
     "the code blocks differ: 'mov' against 'trn 1'"),
    ("a line of a block left out", changed("Первый\nmov\n", "Первый\n"),
     "the code blocks differ: 'mov' against nothing"),
    ("a command in a shell block changed", changed("kvirlan-arena check first.prg\n```",
                                                   "kvirlan-arena check my.prg\n```"),
     "the code blocks differ"),
    ("an inline command left out", changed("`kvirlan-arena check first.prg` или ", ""),
     "the command `kvirlan-arena check first.prg` is only in original.md"),
    ("an inline command changed", changed("--only 1 first.prg", "--only 2 first.prg"),
     "the command `kvirlan-arena trace --seed 3 --only 2 first.prg examples/target.prg` is"
     " only in translation.md"),
    ("an inline command only in the translation",
     changed("Её читает", "`kvirlan-arena show --every 1 first.prg` рисует поле. Её читает"),
     "the command `kvirlan-arena show --every 1 first.prg` is only in translation.md"),
    ("a link to a heading that does not exist", changed("#проверьте-её", "#check-it"),
     "translation.md:1: section # Как писать программы: the link #check-it leads to no"
     " heading"),
    ("a link into another file that does not exist", changed("other.md#", "missing.md#"),
     "leads to a file that does not exist"),
    ("a link to another file's heading that does not exist", changed("#the-table", "#tables"),
     "the link other.md#tables leads to no heading"),
]


class CompareTranslations(unittest.TestCase):
    def problems(self, translation):
        files = {"original.md": ORIGINAL, "translation.md": translation, "other.md": OTHER}
        found = translations.compare("original.md", ORIGINAL, "translation.md", translation)
        for path in ("original.md", "translation.md"):
            found += translations.check_links(path, translations.parse(files[path]), files.get)
        return found

    def test_cases(self):
        for name, translation, expected in CASES:
            with self.subTest(name):
                problems = self.problems(translation)
                if expected is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(expected in p for p in problems),
                                    f"no problem says {expected!r}: {problems}")

    def test_commands_are_told_from_names_and_paths(self):
        for span, command in [
            ("kvirlan-arena run --seed 42 a.prg", True),
            ("kvirlan FILE...", True),
            ("ctest -R fuzz", True),
            ("KVIRLAN_STRESS_SEED=N build/tests/window/window_stress_tests", True),
            ("scripts/play", True),
            ("build/bin/kvirlan-arena", True),
            ("kvirlan-arena check", False),
            ("kvirlan-arena", False),
            ("first.prg", False),
            ("examples/", False),
            ("build/kvirlan_1.0.0_amd64.deb", False),
            ("/usr/share/kvirlan/examples", False),
            ("trace --from", False),
        ]:
            with self.subTest(span):
                self.assertEqual(translations.is_command(span), command)

    def test_anchors_are_made_as_github_makes_them(self):
        self.assertEqual(translations.slug("Отладьте её"), "отладьте-её")
        self.assertEqual(translations.slug("Quick start (Debian 12 / Ubuntu)"),
                         "quick-start-debian-12--ubuntu")
        self.assertEqual(translations.slug("`kvirlan-arena` and the seed"),
                         "kvirlan-arena-and-the-seed")
        sections = translations.parse("# A\n## Notes\n## Notes\n")
        self.assertEqual(translations.anchors(sections), {"a", "notes", "notes-1"})


if __name__ == "__main__":
    unittest.main()
