// The page: takes one BMP file at a time from the file picker, a drop or the
// bundled sample, has the worker run bmpcheck, swatchgrid and specplot on it,
// and shows what they found and wrote.
//
// body[data-state] is "loading" until the programs are loaded, "working"
// while a file is being handled, "done" once one has been (refused or not),
// and "error" when the page itself failed. body[data-job] counts the files
// handed to the worker.

const $ = (id) => document.getElementById(id);

const WRITTEN = {swatchgrid: 255, specplot: 0};
const OUTPUT = {swatchgrid: 'palette chart', specplot: 'spectrum'};

let worker = null;
let workerReady = false;
let workerFailed = false;  // then it is replaced when the next file comes
let job = 0;            // the id of the file being handled
let urls = [];          // blob URLs of the shown outputs, revoked on the next file

function setState(state) {
  document.body.dataset.state = state;
}

function say(text, step) {
  $('status-text').textContent = text;
  const progress = $('progress');
  progress.hidden = step === undefined;
  if (step !== undefined) progress.value = step;
}

function pageFailed(message) {
  setState('error');
  say(`The page failed: ${message}`);
}

function startWorker() {
  worker = new Worker('worker.js');
  workerReady = false;
  workerFailed = false;
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    workerFailed = true;
    pageFailed(event.message || 'the worker stopped');
  };
}

function restartWorker() {
  if (worker) worker.terminate();
  startWorker();
}

function onWorkerMessage(message) {
  if (message.type === 'ready') {
    workerReady = true;
    if (document.body.dataset.state === 'loading') {
      setState('idle');
      say('Ready: choose a BMP file.');
    }
    return;
  }
  if (message.id !== job && message.id !== null) return;  // from a file no longer wanted
  if (message.type === 'progress') {
    say(message.text, message.step - 1);
  } else if (message.type === 'result') {
    try {
      show(message);
      const times = Object.entries(message.milliseconds);
      for (const [program, ms] of times) $('status').dataset[program] = ms;
      setState('done');
      say(`Done: ${times.map(([program, ms]) => `${program} ${ms.toFixed(0)} ms`).join(', ')}.`);
    } catch (error) {
      pageFailed(String(error));
    }
  } else if (message.type === 'error') {
    workerFailed = true;
    pageFailed(message.message);
  }
}

// Hands one file to the worker. A file still being handled is abandoned: its
// worker is ended, so a long run never stands in the way. A worker that
// failed is replaced too, once its module may be unusable.
function handle(name, buffer) {
  if (document.body.dataset.state === 'working' || workerFailed) restartWorker();
  job += 1;
  document.body.dataset.job = job;
  clearOutputs();
  $('file-name').textContent = name;
  setState('working');
  say(workerReady ? 'Starting…' : 'Loading the programs…', 0);
  const bytes = new Uint8Array(buffer);
  worker.postMessage({id: job, name, bytes}, [bytes.buffer]);
}

async function handleFile(file) {
  try {
    handle(file.name, await file.arrayBuffer());
  } catch (error) {
    pageFailed(`the file could not be read (${error})`);
  }
}

function clearOutputs() {
  for (const program of ['bmpcheck', 'swatchgrid', 'specplot']) delete $('status').dataset[program];
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  $('report').hidden = true;
  $('verdict').replaceChildren();
  for (const key of ['reason', 'swatchgrid', 'specplot']) delete $('verdict').dataset[key];
  for (const part of ['palette', 'spectrum']) {
    $(part).hidden = true;
    $(`${part}-figure`).hidden = true;
    $(`${part}-image`).removeAttribute('src');
    const link = $(`${part}-download`);
    link.hidden = true;
    link.removeAttribute('href');
    link.removeAttribute('download');
    link.textContent = '';
  }
  $('swatches').replaceChildren();
  $('colours').hidden = true;
  $('peaks').hidden = $('peaks-note').hidden = true;
  $('peaks').tBodies[0].replaceChildren();
}

// ---------------------------------------------------------------- BMP files

// The header fields of a BMP file the programs wrote (40-byte header).
function parseBmp(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const offset = view.getUint32(10, true);
  const headerSize = view.getUint32(14, true);
  const width = view.getInt32(18, true);
  const height = view.getInt32(22, true);
  const bitCount = view.getUint16(28, true);
  const used = view.getUint32(46, true);
  const entries = bitCount <= 8 ? (used || 1 << bitCount) : 0;
  const table = [];
  for (let i = 0; i < entries; ++i) {
    const at = 14 + headerSize + 4 * i;
    table.push([bytes[at + 2], bytes[at + 1], bytes[at]]);  // red, green, blue
  }
  const stride = Math.floor((width * bitCount + 31) / 32) * 4;
  return {bytes, offset, width, height, bitCount, table, stride};
}

const hex = ([r, g, b]) => [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');

// ---------------------------------------------------------------- showing

function element(tag, text, attributes = {}) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  for (const [key, value] of Object.entries(attributes)) e.setAttribute(key, value);
  return e;
}

function show({report: json, palette, spectrum}) {
  if (!json) throw new Error('bmpcheck gave no report');
  const report = JSON.parse(json);
  const verdict = $('verdict');
  verdict.dataset.reason = report.accepted ? 'accepted' : report.reason;
  verdict.dataset.swatchgrid = palette.status;
  verdict.dataset.specplot = spectrum.status;
  if (report.accepted) {
    showAccepted(verdict, report, {swatchgrid: palette, specplot: spectrum});
  } else {
    showRefused(verdict, report, {swatchgrid: palette, specplot: spectrum});
  }
  $('report').hidden = false;
  if (report.accepted || palette.bytes.length || spectrum.bytes.length) {
    showPalette(report, palette);
    showSpectrum(report, spectrum);
  }
}

// The conversions that give a file both programs draw (IN and OUT stand for
// the input and the output path): for a refused header, and for an accepted
// one that both programs still cannot draw, such as a top-down file.
function showAdvice(verdict, report) {
  const advice = Array.isArray(report.advice) ? report.advice : [];
  if (!advice.length) return;
  verdict.append(element('h3', 'To make a file both programs read'));
  const list = element('ul', undefined, {class: 'advice'});
  for (const item of advice) {
    const li = element('li');
    li.append(`${item.tool}: `, element('code', item.command));
    list.append(li);
  }
  verdict.append(list);
}

function showRefused(verdict, report, runs) {
  const head = element('p');
  head.append(element('strong', 'Refused'), ' (', element('code', report.reason), '): ',
              report.detail);
  verdict.append(head);
  showAdvice(verdict, report);
  verdict.append(element('p',
    `swatchgrid ends with status ${runs.swatchgrid.status} and specplot with status ` +
    `${runs.specplot.status}: neither writes a file.`));
}

// Why a program ended with the status it did, in words.
function outcome(program, report, run) {
  const {status} = run;
  const predicted = report[program];
  if (status === WRITTEN[program]) {
    let text = `writes its ${OUTPUT[program]} (exit status ${status})`;
    if (program === 'swatchgrid' && report.palette === 'exact') {
      text += `: an exact palette of ${report.colours} colour${report.colours === 1 ? '' : 's'}, ` +
        `${report.chart_depth}-bit chart`;
    } else if (program === 'swatchgrid' && report.palette === 'computed') {
      text += ': more than 256 colours, a computed palette of 256, 8-bit chart';
    } else if (program === 'specplot' && report.canvas) {
      const kind = report.grey === true ? 'grey' : report.grey === false ? 'colour' : '';
      text += `: ${kind ? kind + ', ' : ''}canvas ${report.canvas.width} x ${report.canvas.height}`;
    }
    return text;
  }
  let text = `ends with status ${status}, writing nothing: ${run.reason}`;
  if (status === 3 && predicted !== 3) {
    text += ' in this page (at most 2 GiB); ' +
      `bmpcheck expects status ${predicted} where that much memory can be had`;
  }
  return text;
}

function showAccepted(verdict, report, runs) {
  const head = element('p');
  head.append(element('strong', 'Accepted'), `: ${report.detail}`);
  verdict.append(head);
  const list = element('dl', undefined, {class: 'outcomes'});
  for (const program of ['swatchgrid', 'specplot']) {
    list.append(element('dt', program), element('dd', outcome(program, report, runs[program])));
  }
  verdict.append(list);
  if (report.notes && report.notes.length) {
    const notes = element('ul', undefined, {class: 'notes'});
    for (const note of report.notes) notes.append(element('li', note));
    verdict.append(element('h3', 'Notes'), notes);
  }
  showAdvice(verdict, report);
}

// Shows a written BMP as a picture at its own pixels, enlarged by a whole
// factor when small (bmp: its parsed header), and offers its bytes for download.
function showOutput(part, run, bmp, alt, caption) {
  const url = URL.createObjectURL(new Blob([run.bytes], {type: 'image/bmp'}));
  urls.push(url);
  const image = $(`${part}-image`);
  const side = Math.max(bmp.width, Math.abs(bmp.height));
  const scale = Math.max(1, Math.floor(256 / side));
  image.width = bmp.width * scale;
  image.height = Math.abs(bmp.height) * scale;
  image.alt = alt;
  image.src = url;
  $(`${part}-caption`).textContent = caption;
  $(`${part}-figure`).hidden = false;
  const link = $(`${part}-download`);
  link.href = url;
  link.download = run.name;
  link.textContent = `Download “${run.name}” (${run.bytes.length.toLocaleString('en')} bytes)`;
  link.hidden = false;
}

// Shows an output's section; says why when its program wrote nothing, and
// then returns false.
function showSection(part, program, report, run) {
  $(part).hidden = false;
  const written = run.status === WRITTEN[program];
  $(`${part}-status`).textContent =
    written ? '' : `${program} ${outcome(program, report, run)}.`;
  return written;
}

function showPalette(report, run) {
  if (!showSection('palette', 'swatchgrid', report, run)) return;
  const chart = parseBmp(run.bytes);
  const colours = chart.table.slice(0, run.colours);  // the palette's entries
  const kind = report.palette === 'computed'
    ? `a computed palette of ${colours.length} colours`
    : `${colours.length} colour${colours.length === 1 ? '' : 's'}`;
  showOutput('palette', run, chart,
             `Palette chart of ${$('file-name').textContent}: ${chart.table.length} swatches ` +
             `for ${kind}`,
             `${chart.width} x ${chart.height}, ${chart.bitCount}-bit, ${kind}`);
  const list = $('swatches');
  for (const colour of colours) {
    const code = hex(colour);
    const li = element('li', undefined, {'data-hex': code});
    const chip = element('span', undefined, {class: 'chip', 'aria-hidden': 'true'});
    chip.style.backgroundColor = `#${code}`;
    li.append(chip, element('code', `#${code}`));
    list.append(li);
  }
  // A long list starts folded away.
  $('colours-summary').textContent = `Colours: ${kind}`;
  $('colours').open = colours.length <= 16;
  $('colours').hidden = false;
}

function showSpectrum(report, run) {
  if (!showSection('spectrum', 'specplot', report, run)) return;
  const spectrum = parseBmp(run.bytes);
  const kind = spectrum.bitCount === 8 ? 'grey' : 'colour';
  showOutput('spectrum', run, spectrum,
             `Fourier spectrum of ${$('file-name').textContent}, ${kind}, ` +
             `${spectrum.width} x ${spectrum.height}, brightest at the centre`,
             `${spectrum.width} x ${spectrum.height}, ${kind}`);
  const body = $('peaks').tBodies[0];
  run.peaks.forEach((peak, i) => {
    const row = element('tr', undefined,
                        {'data-dx': peak.dx, 'data-dy': peak.dy, 'data-value': peak.value});
    row.append(element('td', String(i + 1)), element('td', String(peak.dx)),
               element('td', String(peak.dy)), element('td', String(peak.value)));
    body.append(row);
  });
  $('peaks').hidden = $('peaks-note').hidden = body.rows.length === 0;
}

// ---------------------------------------------------------------- input

function setUp() {
  const input = $('file');
  input.addEventListener('change', () => {
    if (input.files.length) handleFile(input.files[0]);
  });
  $('sample').addEventListener('click', async () => {
    input.value = '';
    try {
      const response = await fetch('sample.bmp');
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      handle('sample.bmp', await response.arrayBuffer());
    } catch (error) {
      pageFailed(`the sample could not be loaded (${error})`);
    }
  });

  const drop = $('drop');
  // A file dropped beside the box must not replace the page.
  for (const type of ['dragover', 'drop']) window.addEventListener(type, (e) => e.preventDefault());
  drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    const files = e.dataTransfer.files;
    if (files.length) {
      input.value = '';
      handleFile(files[0]);  // one at a time: the first of several
    }
  });

  startWorker();
}

setUp();
