// The QRB viewer's page: the files opened, the page list, the current page at a zoom, the
// information panel. Decoding happens in a worker (worker.js); this thread only draws.
//
// For tests: body.dataset.state is 'empty', 'busy', 'ready' (the current page fully
// shown) or 'failed' (the current file cannot be shown); body.dataset.current names the
// current file; #status holds the current message.

const kThumbSize = 96 * Math.ceil(window.devicePixelRatio || 1);
const kZoomStep = 1.25;
const kMinScale = 1 / 64;
const kMaxScale = 32;

const QRB_OK = 0;
const QRB_TRUNCATED = 1;
const QRB_INVALID_DATA = 2;
const QRB_HEADER_INCOMPLETE = 4;

const element = (id) => document.getElementById(id);
const ui = {
  open: element('open'),
  list: element('page-list'),
  view: element('view'),
  canvas: element('page'),
  failure: element('failure'),
  info: element('info'),
  status: element('status'),
  zoomLevel: element('zoom-level'),
  prev: element('prev'),
  next: element('next'),
  save: element('save'),
};

// What the page shows. A file: { id, name, bytes, info, outcome, decodeMs, item, thumb }.
const viewer = {
  files: [],
  current: -1,
  zoom: { mode: 'fit-page', scale: 1 },  // scale: image pixels to device pixels
  shown: null,  // { id, width, height } of the page on the canvas
  nextId: 1,
};

// ---- the worker: one job at a time, the current page before thumbnails

const jobs = { worker: null, running: null, queue: [] };

function workerSource() {
  const script = element('worker-source');
  if (!script) {
    throw new Error('the page was not built with its worker (open the built index.html)');
  }
  return URL.createObjectURL(new Blob([script.textContent], { type: 'text/javascript' }));
}

function startWorker() {
  jobs.worker = new Worker(workerSource());
  jobs.worker.onmessage = (event) => finishJob(event.data);
  jobs.worker.onerror = (event) => {
    event.preventDefault();
    // The worker is gone: fail the job it had and start another for the rest.
    const running = jobs.running;
    jobs.worker.terminate();
    jobs.worker = null;
    if (running) {
      finishJob({ id: running.id, job: running.job, failure: event.message || 'the decoder stopped' });
    }
  };
}

function request(file, job) {
  jobs.queue = jobs.queue.filter((queued) => !(queued.id === file.id && queued.job === job));
  const entry = { id: file.id, job };
  if (job === 'page') {
    // Only the current page matters; a page asked for earlier is no longer wanted, and
    // this one brings its thumbnail.
    jobs.queue = jobs.queue.filter((queued) => queued.job !== 'page' && queued.id !== file.id);
    jobs.queue.unshift(entry);
  } else {
    jobs.queue.push(entry);
  }
  runNextJob();
}

function runNextJob() {
  if (jobs.running || jobs.queue.length === 0) {
    return;
  }
  const entry = jobs.queue.shift();
  const file = fileById(entry.id);
  if (!file) {
    runNextJob();
    return;
  }
  if (!jobs.worker) {
    startWorker();
  }
  jobs.running = entry;
  const bytes = file.bytes.slice(0);
  const thumbSize = file.hasThumb ? 0 : kThumbSize;
  jobs.worker.postMessage({ id: entry.id, job: entry.job, bytes, thumbSize }, [bytes]);
}

function finishJob(reply) {
  jobs.running = null;
  const file = fileById(reply.id);
  if (file) {
    if (reply.failure !== undefined) {
      file.outcome = { status: -1, text: `the decoder failed: ${reply.failure}` };
    } else {
      file.info = reply.info;
      file.outcome = reply.outcome;
      file.decodeMs = reply.decodeMs;
    }
    if (reply.thumb) {
      setThumbnail(file, reply.thumb);
    }
    markListItem(file);
    if (reply.job === 'page' && file === currentFile()) {
      showPage(file, reply.image);
    } else if (reply.image) {
      reply.image.close();
    }
  } else {
    reply.image?.close();
    reply.thumb?.close();
  }
  runNextJob();
}

// ---- files and the page list

function fileById(id) {
  return viewer.files.find((file) => file.id === id);
}

function currentFile() {
  return viewer.files[viewer.current] ?? null;
}

async function openFiles(fileList) {
  const picked = Array.from(fileList);
  if (picked.length === 0) {
    return;
  }
  const first = viewer.files.length;
  for (const source of picked) {
    let bytes;
    try {
      bytes = await source.arrayBuffer();
    } catch (error) {
      bytes = new ArrayBuffer(0);  // unreadable: shown as too short to be QRB
    }
    const file = { id: viewer.nextId++, name: source.name, bytes, info: null, outcome: null, decodeMs: null };
    viewer.files.push(file);
    addListItem(file);
  }
  selectPage(first);
  for (const file of viewer.files.slice(first + 1)) {
    request(file, 'thumb');
  }
}

function addListItem(file) {
  const item = document.createElement('li');
  const button = document.createElement('button');
  button.type = 'button';
  const thumb = document.createElement('canvas');
  thumb.className = 'thumb';
  thumb.width = 1;
  thumb.height = 1;
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = file.name;
  button.append(thumb, name);
  button.addEventListener('click', () => selectPage(viewer.files.indexOf(file)));
  item.append(button);
  ui.list.append(item);
  file.item = item;
  file.thumb = thumb;
}

function setThumbnail(file, bitmap) {
  file.thumb.width = bitmap.width;
  file.thumb.height = bitmap.height;
  file.thumb.getContext('2d').drawImage(bitmap, 0, 0);
  file.hasThumb = true;
  bitmap.close();
}

function markListItem(file) {
  file.item.classList.toggle('failed', Boolean(file.outcome) && !isShowable(file.outcome.status));
  file.item.title = file.outcome ? message(file) : file.name;
}

function isShowable(status) {
  return status === QRB_OK || status === QRB_TRUNCATED || status === QRB_INVALID_DATA;
}

// ---- the current page

function selectPage(index) {
  if (index < 0 || index >= viewer.files.length) {
    return;
  }
  viewer.current = index;
  const file = currentFile();
  for (const [i, each] of viewer.files.entries()) {
    each.item.firstChild.setAttribute('aria-current', String(i === index));
  }
  file.item.scrollIntoView({ block: 'nearest' });
  document.body.dataset.current = file.name;
  setState('busy', `${file.name}: decoding…`);
  showInfo(file);
  updateButtons();
  request(file, 'page');
}

function showPage(file, image) {
  showInfo(file);
  if (!image) {
    viewer.shown = null;
    ui.canvas.width = 0;
    ui.canvas.height = 0;
    applyZoom();
    ui.failure.textContent = message(file);
    setState('failed', message(file));
    updateButtons();
    return;
  }
  // The canvas holds the image pixel for pixel; zoom only changes its size on screen.
  ui.canvas.width = image.width;
  ui.canvas.height = image.height;
  const context = ui.canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  image.close();
  viewer.shown = { id: file.id, width: ui.canvas.width, height: ui.canvas.height };
  applyZoom();
  ui.view.scrollTo(0, 0);
  setState('ready', message(file));
  updateButtons();
}

function message(file) {
  const outcome = file.outcome;
  if (!outcome) {
    return `${file.name}: decoding…`;
  }
  if (!file.info) {
    const why = outcome.status === QRB_HEADER_INCOMPLETE ? ' (shorter than a QRB header)' : '';
    return `${file.name}: not a QRB file${why}`;
  }
  const { width, height } = file.info;
  switch (outcome.status) {
    case QRB_OK:
      return `${file.name}: ${width} × ${height}, page ${viewer.files.indexOf(file) + 1} of ${viewer.files.length}`;
    case QRB_TRUNCATED:
      return `${file.name}: truncated: ${outcome.rowsDecoded} of ${outcome.rowsExpected} rows recovered`;
    case QRB_INVALID_DATA:
      return `${file.name}: invalid coded data: ${outcome.rowsDecoded} of ${outcome.rowsExpected} rows recovered`;
    default:
      return `${file.name}: cannot be shown: ${outcome.text} (${width} × ${height})`;
  }
}

function setState(state, text) {
  document.body.dataset.state = state;
  ui.status.textContent = text;
  const file = currentFile();
  ui.status.classList.toggle('problem', Boolean(file?.outcome) && file.outcome.status !== QRB_OK);
}

function showInfo(file) {
  const rows = [['File', file.name]];
  const info = file.info;
  if (info) {
    const runs = info.narrowRuns ? 'narrow runs (up to 4,095)' : 'wide runs (up to 32,767)';
    rows.push(
      ['Size', `${info.width} × ${info.height} pixels`],
      ['Orientation', `${info.orientation}: ${info.orientationText}`],
      ['Polarity', info.oneIsBlack ? '1 is black' : '0 is black'],
      ['ModeWord', `${info.modeWord}${info.synthesisFlags ? ', synthesis flags' : ''}; ${runs}`],
      ['Coded size', `${info.codedBytes.toLocaleString('en')} bytes (file ${info.fileBytes.toLocaleString('en')})`],
      ['Bits per pixel', info.bitsPerPixel.toFixed(4)],
    );
  } else {
    rows.push(['Size', `${file.bytes.byteLength.toLocaleString('en')} bytes`]);
  }
  if (file.outcome) {
    rows.push(['Outcome', file.outcome.text]);
  }
  if (file.decodeMs !== null && file.decodeMs !== undefined) {
    rows.push(['Decode time', `${file.decodeMs.toFixed(1)} ms (WebAssembly)`]);
  }
  ui.info.replaceChildren(
    ...rows.flatMap(([term, value]) => {
      const dt = document.createElement('dt');
      dt.textContent = term;
      const dd = document.createElement('dd');
      dd.textContent = value;
      return [dt, dd];
    }),
  );
}

function updateButtons() {
  const shown = viewer.shown !== null;
  ui.prev.disabled = viewer.current <= 0;
  ui.next.disabled = viewer.current < 0 || viewer.current >= viewer.files.length - 1;
  ui.save.disabled = !shown;
  for (const id of ['fit-width', 'fit-page', 'actual-size', 'zoom-in', 'zoom-out']) {
    element(id).disabled = !shown;
  }
}

// ---- zoom and pan

function effectiveScale() {
  const shown = viewer.shown;
  if (!shown) {
    return 1;
  }
  const ratio = window.devicePixelRatio || 1;
  const margin = 24;  // the canvas's margins and a scroll bar
  const room = {
    width: Math.max(1, ui.view.clientWidth - margin) * ratio,
    height: Math.max(1, ui.view.clientHeight - margin) * ratio,
  };
  switch (viewer.zoom.mode) {
    case 'fit-width':
      return room.width / shown.width;
    case 'fit-page':
      return Math.min(room.width / shown.width, room.height / shown.height);
    default:
      return viewer.zoom.scale;
  }
}

function applyZoom() {
  const shown = viewer.shown;
  if (!shown) {
    ui.zoomLevel.textContent = '';
    return;
  }
  const scale = effectiveScale();
  const ratio = window.devicePixelRatio || 1;
  ui.canvas.style.width = `${(shown.width * scale) / ratio}px`;
  ui.canvas.style.height = `${(shown.height * scale) / ratio}px`;
  ui.canvas.classList.toggle('pixelated', scale >= 1);
  ui.zoomLevel.textContent = `${Math.round(scale * 100)} %`;
}

function setZoom(mode, scale = 1) {
  if (!viewer.shown) {
    return;
  }
  // Keep the point at the middle of the view where it is.
  const view = ui.view;
  const centre = {
    x: (view.scrollLeft + view.clientWidth / 2) / Math.max(1, view.scrollWidth),
    y: (view.scrollTop + view.clientHeight / 2) / Math.max(1, view.scrollHeight),
  };
  viewer.zoom = { mode, scale: Math.min(kMaxScale, Math.max(kMinScale, scale)) };
  applyZoom();
  view.scrollLeft = centre.x * view.scrollWidth - view.clientWidth / 2;
  view.scrollTop = centre.y * view.scrollHeight - view.clientHeight / 2;
}

const zoomBy = (factor) => setZoom('scale', effectiveScale() * factor);

function enablePanning() {
  let drag = null;
  ui.view.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !viewer.shown) {
      return;
    }
    drag = { x: event.clientX, y: event.clientY, left: ui.view.scrollLeft, top: ui.view.scrollTop };
    ui.view.setPointerCapture(event.pointerId);
    ui.view.classList.add('dragging');
  });
  ui.view.addEventListener('pointermove', (event) => {
    if (drag) {
      ui.view.scrollLeft = drag.left - (event.clientX - drag.x);
      ui.view.scrollTop = drag.top - (event.clientY - drag.y);
    }
  });
  const stop = () => {
    drag = null;
    ui.view.classList.remove('dragging');
  };
  ui.view.addEventListener('pointerup', stop);
  ui.view.addEventListener('pointercancel', stop);
}

// ---- saving

function savePng() {
  const file = currentFile();
  if (!file || !viewer.shown) {
    return;
  }
  ui.canvas.toBlob((blob) => {
    if (!blob) {
      ui.status.textContent = `${file.name}: could not make the PNG`;
      return;
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `${file.name.replace(/\.qrb$/i, '')}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
}

// ---- wiring

function onKey(event) {
  if (event.ctrlKey || event.metaKey || event.altKey) {
    return;
  }
  const actions = {
    ArrowLeft: () => selectPage(viewer.current - 1),
    ArrowUp: () => selectPage(viewer.current - 1),
    PageUp: () => selectPage(viewer.current - 1),
    ArrowRight: () => selectPage(viewer.current + 1),
    ArrowDown: () => selectPage(viewer.current + 1),
    PageDown: () => selectPage(viewer.current + 1),
    '+': () => zoomBy(kZoomStep),
    '=': () => zoomBy(kZoomStep),
    '-': () => zoomBy(1 / kZoomStep),
    0: () => setZoom('fit-page'),
    1: () => setZoom('scale', 1),
  };
  const action = actions[event.key];
  if (action) {
    event.preventDefault();
    action();
  }
}

function enableDropping() {
  const target = document.body;
  target.addEventListener('dragover', (event) => {
    event.preventDefault();
    ui.view.classList.add('dropping');
  });
  target.addEventListener('dragleave', () => ui.view.classList.remove('dropping'));
  target.addEventListener('drop', (event) => {
    event.preventDefault();
    ui.view.classList.remove('dropping');
    openFiles(event.dataTransfer.files);
  });
}

ui.open.addEventListener('change', () => {
  openFiles(ui.open.files).finally(() => {
    ui.open.value = '';
  });
});
ui.prev.addEventListener('click', () => selectPage(viewer.current - 1));
ui.next.addEventListener('click', () => selectPage(viewer.current + 1));
element('fit-width').addEventListener('click', () => setZoom('fit-width'));
element('fit-page').addEventListener('click', () => setZoom('fit-page'));
element('actual-size').addEventListener('click', () => setZoom('scale', 1));
element('zoom-in').addEventListener('click', () => zoomBy(kZoomStep));
element('zoom-out').addEventListener('click', () => zoomBy(1 / kZoomStep));
ui.save.addEventListener('click', savePng);
document.addEventListener('keydown', onKey);
window.addEventListener('resize', applyZoom);
enablePanning();
enableDropping();
updateButtons();
