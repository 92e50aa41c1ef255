// Runs the calls the app makes through the hosted service's own client against the test gateway.
// A difference between what this client sends or accepts and what the gateway does is a gateway fault.
// Environment: GATEWAY_URL, GATEWAY_KEY, SIGN_IN_EMAIL, SIGN_IN_CODE, FRIEND_EMAIL, BOOK_COUNT.
import { createClient } from '@supabase/supabase-js';

const env = process.env;
const supabase = createClient(env.GATEWAY_URL, env.GATEWAY_KEY, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
});

let failures = 0;
function check(name, condition, details) {
    if (condition) {
        console.log(`ok ${name}`);
    } else {
        failures += 1;
        console.log(`FAIL ${name}: ${JSON.stringify(details)}`);
    }
}
function bookId(n) {
    return `cccccccc-0000-0000-0000-${String(n).padStart(12, '0')}`;
}

// Sign-in with a code.
const sent = await supabase.auth.signInWithOtp({ email: env.SIGN_IN_EMAIL, options: { shouldCreateUser: true } });
check('send code', sent.error === null, sent.error);
const resent = await supabase.auth.signInWithOtp({ email: env.SIGN_IN_EMAIL });
check('resend inside the interval', resent.error?.code === 'over_email_send_rate_limit' && resent.error?.status === 429,
      resent.error);
const verified = await supabase.auth.verifyOtp({ type: 'email', email: env.SIGN_IN_EMAIL, token: env.SIGN_IN_CODE });
check('verify code', verified.error === null && verified.data.session?.access_token, verified.error);
const uid = verified.data.user?.id;
check('session user', typeof uid === 'string' && verified.data.user.email === env.SIGN_IN_EMAIL.trim().toLowerCase(),
      verified.data.user);
const wrong = await supabase.auth.verifyOtp({ type: 'email', email: env.SIGN_IN_EMAIL, token: '000000' });
check('wrong code', wrong.error?.code === 'otp_expired' && wrong.error?.status === 403, wrong.error);

// Profile: one row read and saved.
const profile = await supabase.from('profiles').select('*').eq('user_id', uid).single();
check('profile read', profile.error === null && profile.data.default_loan_weeks === 26, profile);
const saved = await supabase.from('profiles').update({ display_name: 'Ann', default_loan_weeks: 13 })
    .eq('user_id', uid).select('*').single();
check('profile save', saved.error === null && saved.data.display_name === 'Ann' && saved.data.default_loan_weeks === 13,
      saved);

// Upsert with on_conflict and columns: a left-out key clears the column.
const rows = [];
for (let n = 1; n <= Number(env.BOOK_COUNT); ++n) {
    rows.push({ id: bookId(n).toUpperCase(), user_id: uid, title: `Book ${n}`, author: 'Someone', quantity: 1,
                tags: ['a'], on_wishlist: false, date_added: '2024-03-01T10:00:00.000Z' });
}
rows[0].title = 'Dune';
for (let start = 0; start < rows.length; start += 500) {
    const upserted = await supabase.from('books').upsert(rows.slice(start, start + 500), { onConflict: 'id,user_id' });
    check(`upsert batch ${start / 500 + 1}`, upserted.error === null && upserted.status === 201, upserted.error);
}
const cleared = await supabase.from('books').upsert(
    [{ id: bookId(1), user_id: uid, title: 'Dune', quantity: 2, tags: [], on_wishlist: false,
       date_added: '2024-03-01T10:00:00.000Z' },
     { id: bookId(2), user_id: uid, title: 'Book 2', author: 'Else', quantity: 1, tags: [], on_wishlist: false,
       date_added: '2024-03-01T10:00:00.000Z' }],
    { onConflict: 'id,user_id' });
check('upsert with differing keys', cleared.error === null, cleared.error);
const dune = await supabase.from('books').select('author,quantity').eq('id', bookId(1)).single();
check('left-out key cleared', dune.error === null && dune.data.author === null && dune.data.quantity === 2, dune);

// Filtered, keyset-paged reads.
let total = 0;
let last = null;
let pages = 0;
for (;;) {
    let query = supabase.from('books').select('*').eq('user_id', uid).order('id', { ascending: true }).limit(1000);
    if (last !== null) query = query.gt('id', last);
    const page = await query;
    if (page.error !== null) {
        check('paged read', false, page.error);
        break;
    }
    pages += 1;
    total += page.data.length;
    if (page.data.length < 1000) break;
    last = page.data[page.data.length - 1].id;
}
check('paged read', total === Number(env.BOOK_COUNT) && pages === Math.floor(total / 1000) + 1, { total, pages });
const none = await supabase.from('books').select('*').eq('id', bookId(999999)).single();
check('single row of none', none.error?.code === 'PGRST116' && none.status === 406, none);
const refused = await supabase.from('books').select('*').like('title', 'D%');
check('operator outside the subset', refused.error?.code === 'PGRST100' && refused.status === 400, refused);
const deleted = await supabase.from('books').delete().eq('id', bookId(3)).eq('user_id', uid).select();
check('delete', deleted.error === null && deleted.data.length === 1, deleted);

// Procedures: single row, set-returning, refusal, void.
const request = await supabase.rpc('create_borrow_request',
    { p_lender_email: ` ${env.FRIEND_EMAIL.toUpperCase()} `, p_book_title: 'Emma' }).single();
check('single-row procedure', request.error === null && request.data.status === 'pending', request);
const again = await supabase.rpc('create_borrow_request', { p_lender_email: env.FRIEND_EMAIL, p_book_title: ' emma ' })
    .single();
check('repeated request answers the first', again.data?.id === request.data?.id, again);
// The requester cannot answer its own request: the update reaches no row and the request stays pending.
const answered = await supabase.from('borrow_requests').update({ status: 'accepted' }).eq('id', request.data?.id);
check('requester answers own request', answered.error === null && answered.status === 204, answered);
const friends = await supabase.rpc('list_mutual_cloud_friends', {});
check('list friends', friends.error === null && friends.data.length === 1 &&
      friends.data[0].friend_email === env.FRIEND_EMAIL, friends);
let library = [];
last = null;
for (;;) {
    let query = supabase.rpc('get_mutual_friend_library', { p_friend_email: env.FRIEND_EMAIL })
        .order('book_id', { ascending: true }).limit(2);
    if (last !== null) query = query.gt('book_id', last);
    const page = await query;
    if (page.error !== null) {
        check('friend library', false, page.error);
        break;
    }
    library = library.concat(page.data);
    if (page.data.length < 2) break;
    last = page.data[page.data.length - 1].book_id;
}
check('friend library', library.length === 3 && library.every((b) => typeof b.was_available === 'boolean'), library);
// The app's own paging: the page's key and size go to the procedure as well as into the query.
let paged = [];
last = null;
for (;;) {
    const parameters = { p_friend_email: env.FRIEND_EMAIL, p_limit: 2 };
    if (last !== null) parameters.p_after_book_id = last;
    let query = supabase.rpc('get_mutual_friend_library', parameters).order('book_id', { ascending: true }).limit(2);
    if (last !== null) query = query.gt('book_id', last);
    const page = await query;
    if (page.error !== null || page.data.length > 2) {
        check('friend library by page parameters', false, page);
        break;
    }
    paged = paged.concat(page.data);
    if (page.data.length < 2) break;
    last = page.data[page.data.length - 1].book_id;
}
check('friend library by page parameters',
      JSON.stringify(paged.map((b) => b.book_id)) === JSON.stringify(library.map((b) => b.book_id)), paged);
const report = await supabase.rpc('report_borrowed_book',
    { p_owner_email: env.FRIEND_EMAIL, p_title: 'No Such Book', p_checkout_date: '2024-03-01T10:00:00.000Z' }).single();
check('refusal code', report.error?.message === 'OWNER_BOOK_NOT_FOUND' && report.error?.code === 'P0001' &&
      report.status === 400, report);
const borrowed = await supabase.rpc('report_borrowed_book',
    { p_owner_email: env.FRIEND_EMAIL, p_title: ' friend book 1 ', p_checkout_date: '2024-03-01T10:00:00.000Z' })
    .single();
check('report borrowed book', borrowed.error === null && borrowed.data.borrower_id === uid &&
      borrowed.data.status === 'active', borrowed);
const extra = await supabase.rpc('list_mutual_cloud_friends', { p_user_id: uid });
check('extra parameter', extra.error?.code === 'PGRST202' && extra.status === 404, extra);
const gone = await supabase.rpc('disconnect_cloud_friend', { p_friend_email: 'nobody@x.org' });
check('void procedure', gone.error === null && gone.status === 204, gone);

// Covers.
const cover = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(2000, 7)]);
const path = `${uid}/${bookId(1)}.image`;
const uploaded = await supabase.storage.from('book-covers')
    .upload(path, cover, { contentType: 'image/png', cacheControl: '3600', upsert: true });
check('cover upload', uploaded.error === null && uploaded.data.path === path &&
      uploaded.data.fullPath === `book-covers/${path}`, uploaded);
const replaced = await supabase.storage.from('book-covers')
    .upload(path, cover, { contentType: 'image/png', upsert: true });
check('cover replaced', replaced.error === null, replaced.error);
const duplicate = await supabase.storage.from('book-covers').upload(path, cover, { contentType: 'image/png' });
check('cover exists without upsert', duplicate.error !== null, duplicate);
const downloaded = await supabase.storage.from('book-covers').download(path);
const bytes = downloaded.data ? Buffer.from(await downloaded.data.arrayBuffer()) : null;
check('cover download', downloaded.error === null && bytes !== null && bytes.equals(cover), downloaded.error);
const foreign = await supabase.storage.from('book-covers')
    .upload(`${env.FRIEND_ID}/${bookId(1)}.image`, cover, { contentType: 'image/png', upsert: true });
check('cover in another folder', foreign.error !== null, foreign);
const text = await supabase.storage.from('book-covers')
    .upload(`${uid}/${bookId(2)}.image`, Buffer.from('hello'), { contentType: 'text/plain', upsert: true });
check('cover of another type', text.error !== null, text);

// Refresh with rotation, then sign-out.
const before = (await supabase.auth.getSession()).data.session;
const refreshed = await supabase.auth.refreshSession();
check('refresh', refreshed.error === null && refreshed.data.session.refresh_token !== before.refresh_token,
      refreshed.error);
const reused = await supabase.auth.refreshSession({ refresh_token: before.refresh_token });
check('replaced token reused at once', reused.error === null &&
      reused.data.session.refresh_token === refreshed.data.session.refresh_token, reused.error);
const user = await supabase.auth.getUser();
check('user', user.error === null && user.data.user.id === uid, user.error);
const signedOut = await supabase.auth.signOut({ scope: 'global' });
check('sign out', signedOut.error === null, signedOut.error);
const anonymous = await supabase.from('books').select('*');
check('read after sign-out', anonymous.error?.code === '42501' && anonymous.status === 401, anonymous);

process.exit(failures === 0 ? 0 : 1);
