// The npm subtitle parsers on the files subtitle_parser_bench wrote: for
// each file and each parser that reads its format, the median time of a
// parse of the whole text (and, for the large SRT, reading it from disk
// first, as an import does), and the cues it returned. Prints one JSON line.
// Usage: node peers.mjs NODE_MODULES_DIR FILES_DIR
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

const [modules, files] = process.argv.slice(2);
const require = createRequire(join(modules, 'noop.js'));
const load = async (name) => import(require.resolve(name));

const subtitle = await load('subtitle');
const SrtParser = (await load('srt-parser-2')).default;
const { WebVTTParser } = require('webvtt-parser');
const ass = await load('ass-compiler');

const parsers = {
  subtitle: { formats: ['srt', 'vtt'], parse: (t) => subtitle.parseSync(t).filter((n) => n.type === 'cue').length },
  'srt-parser-2': { formats: ['srt'], parse: (t) => new SrtParser().fromSrt(t).length },
  'webvtt-parser': { formats: ['vtt'], parse: (t) => new WebVTTParser().parse(t, 'metadata').cues.length },
  'ass-compiler': { formats: ['ass'], parse: (t) => ass.parse(t).events.dialogue.length },
};

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const out = {};
for (const [file, format, runs, fromDisk] of [
  ['cues10k.srt', 'srt', 15, false],
  ['cues10k.vtt', 'vtt', 15, false],
  ['cues10k.ass', 'ass', 15, false],
  ['large.srt', 'srt', 3, true],
]) {
  const path = join(files, file);
  for (const [name, p] of Object.entries(parsers)) {
    if (!p.formats.includes(format)) continue;
    const times = [];
    let cues = 0;
    try {
      // One run first: the JIT warms up, as it would in a long-lived process.
      p.parse(readFileSync(path, 'utf8'));
      for (let i = 0; i < runs; ++i) {
        const t0 = performance.now();
        const text = fromDisk ? readFileSync(path, 'utf8') : null;
        const t1 = performance.now();
        cues = p.parse(text ?? readFileSync(path, 'utf8'));
        const t2 = performance.now();
        times.push(fromDisk ? t2 - t0 : t2 - t1);
      }
      out[`${file} ${name}`] = { ms: median(times), cues };
    } catch (e) {
      out[`${file} ${name}`] = { error: String(e.message ?? e) };
    }
  }
}
console.log(JSON.stringify(out));
