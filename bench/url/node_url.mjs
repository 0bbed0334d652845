// The same corpus through Node's WHATWG URL parser, parsed and serialized, for
// a side-by-side rate: prints "addresses/s N".
import { readFileSync } from 'node:fs';

const lines = readFileSync(process.argv[2], 'utf8').split('\n');
if (lines.at(-1) === '') lines.pop();
const seconds = Number(process.argv[3] ?? 1);

let sink = 0;
const pass = () => {
  for (const line of lines) {
    try {
      sink += new URL(line).href.length;
    } catch {
      // Refused addresses count as parsed, as they do on the other side.
    }
  }
};
for (let i = 0; i < 50; ++i) pass();  // warm the JIT up
let passes = 0;
const start = process.hrtime.bigint();
const budget = BigInt(Math.round(seconds * 1e9));
while (process.hrtime.bigint() - start < budget) {
  pass();
  ++passes;
}
const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
if (sink === 0) throw new Error('nothing parsed');
console.log(`addresses/s ${Math.round((passes * lines.length) / elapsed)}`);
