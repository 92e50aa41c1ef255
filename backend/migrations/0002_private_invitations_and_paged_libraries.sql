-- Quillory cloud backend, migration 0002. Applied once, after 0001, as the database owner.
-- A sent invitation says nothing about the address it went to until it is accepted; a repeated call racing
-- the first returns the first one's row; a friend's library is read one page at a time through its key; the
-- people upsert makes its invitations in one statement per upsert; tags are capped; a cover is its owner's.
begin;

-- Key functions ---------------------------------------------------------------------------------------
-- Written with schema-qualified built-ins only and no search_path setting, so the planner inlines them:
-- the same keys as before, without a function call per row in index upkeep and look-ups.
create or replace function quillory_private.email_key(t text) returns text
  language sql immutable parallel safe
  as $$ select pg_catalog.lower(pg_catalog.regexp_replace(coalesce(t, ''), '^[[:space:]]+|[[:space:]]+$', '', 'g')) $$;

create or replace function quillory_private.title_key(t text) returns text
  language sql immutable parallel safe
  as $$ select pg_catalog.lower(pg_catalog.regexp_replace(coalesce(t, ''), '^[[:space:]]+|[[:space:]]+$', '', 'g')) $$;

-- Invitations -----------------------------------------------------------------------------------------
-- A pending invitation is the recipient's alone: its sender sees nothing of it, so adding an address as a
-- person answers alike whether or not an account has that address. The sender sees the row once accepted.
drop policy friend_invitations_party on public.friend_invitations;
create policy friend_invitations_party on public.friend_invitations for select to authenticated
  using (recipient_id = (select auth.uid()) or (sender_id = (select auth.uid()) and status = 'accepted'));

-- The invitations for a set of people rows: each active row whose whole contact e-mail key is another
-- account's e-mail invites that account, unless the pair already has a pending or accepted invitation.
create or replace function quillory_private.invite_people(p_people public.borrowers[]) returns void
  language sql set search_path = '' as $$
  insert into public.friend_invitations (sender_id, recipient_id, sender_name, sender_email, recipient_name,
                                         recipient_email)
  select distinct on (n.user_id, r.user_id)
         n.user_id, r.user_id, quillory_private.display_name(n.user_id), s.email,
         coalesce(nullif(pg_catalog.btrim(n.name), ''), quillory_private.display_name(r.user_id)), r.email
    from pg_catalog.unnest(p_people) n
    join public.profiles r on quillory_private.email_key(r.email) = quillory_private.email_key(n.contact_info)
    join public.profiles s on s.user_id = n.user_id
   where not n.is_removed and r.user_id <> n.user_id
     and pg_catalog.strpos(quillory_private.email_key(n.contact_info), '@') > 0
   order by n.user_id, r.user_id, n.date_added, n.id
  on conflict ((least(sender_id, recipient_id)), (greatest(sender_id, recipient_id))) where status in ('pending', 'accepted')
  do nothing
$$;

-- One statement per upsert instead of a trigger call per row: a 500-row people upsert looks up its
-- addresses in one join.
create or replace function quillory_private.borrowers_invite_inserted() returns trigger
  language plpgsql security definer set search_path = '' as $$
begin
  perform quillory_private.invite_people(array(select n::public.borrowers from inserted n where not n.is_removed));
  return null;
end $$;

-- A changed row invites when it became active again or names another e-mail key.
create or replace function quillory_private.borrowers_invite_updated() returns trigger
  language plpgsql security definer set search_path = '' as $$
begin
  perform quillory_private.invite_people(array(
    select n::public.borrowers from updated n join previous o on o.user_id = n.user_id and o.id = n.id
     where not n.is_removed
       and (o.is_removed or quillory_private.email_key(o.contact_info) <> quillory_private.email_key(n.contact_info))));
  return null;
end $$;

drop trigger borrowers_invite on public.borrowers;
drop function quillory_private.borrower_invites();
create trigger borrowers_invite_inserted after insert on public.borrowers
  referencing new table as inserted for each statement execute function quillory_private.borrowers_invite_inserted();
create trigger borrowers_invite_updated after update on public.borrowers
  referencing old table as previous new table as updated
  for each statement execute function quillory_private.borrowers_invite_updated();

-- Double clicks under concurrency -------------------------------------------------------------------
-- Two identical calls at once both find nothing and both insert; the second waits on the unique index and
-- then returns the row the first one made instead of failing.

create or replace function public.create_shared_loan(
  p_borrower_email text, p_owner_local_book_id uuid, p_owner_local_loan_id uuid, p_title text,
  p_checkout_date timestamptz, p_author text default null, p_due_date timestamptz default null)
  returns setof public.shared_loans
  language plpgsql security definer set search_path = '' as $$
declare
  caller uuid := quillory_private.require_caller();
  borrower uuid := quillory_private.account_by_email(p_borrower_email);
  existing public.shared_loans;
begin
  if borrower is null then
    raise exception 'BORROWER_NOT_FOUND';
  end if;
  if borrower = caller then
    raise exception 'CANNOT_LEND_TO_SELF';
  end if;
  if not quillory_private.knows(borrower, caller) then
    raise exception 'BORROWER_NOT_FOUND';
  end if;
  loop
    select * into existing from public.shared_loans
     where owner_id = caller and owner_local_loan_id = p_owner_local_loan_id
       and status in ('active', 'return_requested');
    if found then
      if existing.borrower_id <> borrower then
        raise exception 'LOAN_ALREADY_SHARED';
      end if;
      return next existing;
      return;
    end if;
    insert into public.shared_loans (owner_id, borrower_id, owner_local_book_id, owner_local_loan_id, title, author,
                                     owner_name, borrower_name, checkout_date, due_date)
    values (caller, borrower, p_owner_local_book_id, p_owner_local_loan_id, p_title, p_author,
            quillory_private.name_for(borrower, caller), quillory_private.name_for(caller, borrower),
            p_checkout_date, p_due_date)
    on conflict (owner_id, owner_local_loan_id) where status in ('active', 'return_requested') do nothing
    returning * into existing;
    if found then
      return next existing;
      return;
    end if;
  end loop;
end $$;

create or replace function public.create_borrow_request(p_lender_email text, p_book_title text)
  returns setof public.borrow_requests
  language plpgsql security definer set search_path = '' as $$
declare
  caller uuid := quillory_private.require_caller();
  lender uuid := quillory_private.account_by_email(p_lender_email);
  existing public.borrow_requests;
begin
  if lender is null then
    raise exception 'LENDER_NOT_FOUND';
  end if;
  if lender = caller then
    raise exception 'CANNOT_BORROW_FROM_SELF';
  end if;
  if not quillory_private.knows(lender, caller) then
    raise exception 'LENDER_NOT_FOUND';
  end if;
  if quillory_private.title_key(p_book_title) = '' then
    raise exception 'BOOK_TITLE_REQUIRED';
  end if;
  loop
    select * into existing from public.borrow_requests
     where requester_id = caller and lender_id = lender and status = 'pending'
       and quillory_private.title_key(book_title) = quillory_private.title_key(p_book_title);
    if found then
      return next existing;
      return;
    end if;
    insert into public.borrow_requests (lender_id, requester_id, requester_name, requester_email, book_title)
    select lender, caller, quillory_private.name_for(lender, caller), p.email, p_book_title
      from public.profiles p where p.user_id = caller
    on conflict (requester_id, lender_id, (quillory_private.title_key(book_title))) where status = 'pending'
    do nothing
    returning * into existing;
    if found then
      return next existing;
      return;
    end if;
  end loop;
end $$;

-- A friend's library, one page at a time ------------------------------------------------------------
-- The client pages by book id. Taking the page's key and size as parameters lets the owner-first key
-- (user_id, id) find exactly the page's rows, whatever the size of the library; without them the call
-- answers every book, as before.
create index shared_loans_open_by_book on public.shared_loans (owner_id, owner_local_book_id)
  where status in ('active', 'return_requested');

drop function public.get_mutual_friend_library(text);
create function public.get_mutual_friend_library(p_friend_email text, p_after_book_id uuid default null,
                                                 p_limit integer default null)
  returns table (friend_user_id uuid, friend_name text, friend_email text, book_id uuid, title text,
                 author text, was_available boolean)
  language plpgsql stable security definer set search_path = '' as $$
declare
  caller uuid := quillory_private.require_caller();
  friend uuid := quillory_private.account_by_email(p_friend_email);
  owner_name text;
  owner_email text;
begin
  if friend is null or friend = caller or not quillory_private.are_mutual(caller, friend) then
    raise exception using errcode = '42501', message = 'NOT_A_MUTUAL_FRIEND';
  end if;
  select quillory_private.display_name(p.user_id), p.email into owner_name, owner_email
    from public.profiles p where p.user_id = friend;
  return query
  select friend, owner_name, owner_email, b.id, b.title, b.author,
         b.quantity > (select count(*) from public.shared_loans s
                        where s.owner_id = friend and s.owner_local_book_id = b.id
                          and s.status in ('active', 'return_requested'))
    from public.books b
   where b.user_id = friend and not b.on_wishlist
     -- A range the index can take even in a cached plan: from the first id, or just past the given one.
     and b.id >= coalesce(p_after_book_id, '00000000-0000-0000-0000-000000000000')
     and b.id is distinct from p_after_book_id
   order by b.id
   limit p_limit;
end $$;

revoke execute on function quillory_private.invite_people(public.borrowers[]),
  quillory_private.borrowers_invite_inserted(), quillory_private.borrowers_invite_updated()
  from public, anon, authenticated;
revoke execute on function public.get_mutual_friend_library(text, uuid, integer) from public, anon;
grant execute on function public.get_mutual_friend_library(text, uuid, integer) to authenticated;

-- Caps and covers ---------------------------------------------------------------------------------------
-- Tags reach other accounts' screens through shared rows as every other text does; rows already stored
-- are left as they are and checked when next written.
alter table public.books add constraint books_tags_cap
  check (cardinality(tags) <= 1000 and char_length(array_to_string(tags, '')) <= 100000) not valid;

-- A cover row in the caller's folder is theirs only when they own it.
drop policy book_covers_own on storage.objects;
create policy book_covers_own on storage.objects for all to authenticated
  using (bucket_id = 'book-covers' and (storage.foldername(name))[1] = (select auth.uid())::text
         and owner = (select auth.uid()))
  with check (bucket_id = 'book-covers' and (storage.foldername(name))[1] = (select auth.uid())::text
              and owner = (select auth.uid()) and name ~ '^[0-9a-f-]{36}/[0-9a-f-]{36}\.image$');

-- The REST layer learns of the procedure's new parameters at once.
notify pgrst, 'reload schema';

commit;
