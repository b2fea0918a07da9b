#!/usr/bin/env node
'use strict';
// Runs the same conversation with two engines and compares what they write,
// byte for byte: "go perft" and "eval" on every position of the perft suite.
//   node tests/wasm/compare.js NATIVE_ENGINE OTHER_ENGINE [DEPTH]
// A count runs in the background and the next command would stop it, so each
// one is awaited ("Nodes searched") before the next, and each eval is followed
// by "isready" and awaited too.
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const [native, other, depthArg] = process.argv.slice(2);
const depth = Number(depthArg || 3);
const suite = fs.readFileSync(path.join(__dirname, '../data/perft.epd'), 'utf8');
const steps = [];
for (const line of suite.split('\n')) {
  const fen = line.split(' ;')[0].trim();
  if (!fen || fen.startsWith('#')) continue;
  const chess960 = line.includes(';960');
  steps.push([`setoption name UCI_Chess960 value ${chess960}`, `position fen ${fen}`,
              `go perft ${depth}`, 'Nodes searched']);
  steps.push(['eval', 'isready', 'readyok']);
}

function converse(program) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    let out = '', seen = 0, step = 0;  // the step whose answer is awaited
    child.stdout.on('data', data => {
      out += data;
      if (step < steps.length) {
        const awaited = steps[step][steps[step].length - 1];
        if (out.indexOf(awaited, seen) >= 0) {
          seen = out.indexOf(awaited, seen) + awaited.length;
          ++step;
          if (step < steps.length) {
            for (const command of steps[step].slice(0, -1)) child.stdin.write(command + '\n');
          } else {
            child.stdin.end();
          }
        }
      }
    });
    child.on('error', reject);
    child.on('close', code => resolve({ out, code }));
    for (const command of steps[0].slice(0, -1)) child.stdin.write(command + '\n');
  });
}

(async () => {
  const a = await converse(native);
  const b = await converse(other);
  if (a.out !== b.out) {
    const x = a.out.split('\n'), y = b.out.split('\n');
    let i = 0;
    while (i < x.length && x[i] === y[i]) ++i;
    console.error(`line ${i + 1} differs:\n  ${native}: ${x[i]}\n  ${other}: ${y[i]}`);
    process.exit(1);
  }
  console.log(`perft ${depth} and eval on ${steps.length / 2} positions: the same ` +
              `${Buffer.byteLength(a.out)} bytes from both engines`);
})();
